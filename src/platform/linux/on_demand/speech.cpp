// libspeechd opened on demand: the speech thread connects at start-up, but nothing is said
// before the window has drawn itself.

#include <libspeechd.h>

#include "platform/linux/on_demand/library.hpp"

namespace {

constinit ferrow::platform::OnDemandLibrary speechd_library("libspeechd.so.2");

const bool opened_after_paint = ferrow::platform::open_after_first_paint({&speechd_library});

}  // namespace

FERROW_ON_DEMAND(speechd_library, SPDConnection*, spd_open2,
                 (const char* client_name, const char* connection_name, const char* user_name,
                  SPDConnectionMode mode, const SPDConnectionAddress* address, int autospawn,
                  char** error_result),
                 (client_name, connection_name, user_name, mode, address, autospawn, error_result))
FERROW_ON_DEMAND(speechd_library, void, spd_close, (SPDConnection * connection), (connection))
FERROW_ON_DEMAND(speechd_library, int, spd_say,
                 (SPDConnection * connection, SPDPriority priority, const char* text),
                 (connection, priority, text))
