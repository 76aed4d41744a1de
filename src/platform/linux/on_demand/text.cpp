// The readers of post text opened on demand: gumbo (HTML) and utf8proc (Unicode properties)
// read the first posts, which arrive after the window shows; inih reads the few INI files of
// sound packs and the image describer's settings.

#include <gumbo.h>
#include <ini.h>
#include <utf8proc.h>

#include <cstdlib>

#include "platform/linux/on_demand/library.hpp"

namespace {

constinit ferrow::platform::OnDemandLibrary gumbo_library("libgumbo.so.1");
constinit ferrow::platform::OnDemandLibrary utf8proc_library("libutf8proc.so.2");
constinit ferrow::platform::OnDemandLibrary inih_library("libinih.so.1");

const bool opened_after_paint =
    ferrow::platform::open_after_first_paint({&gumbo_library, &utf8proc_library, &inih_library});

void* allocate(void*, size_t size) { return std::malloc(size); }
void deallocate(void*, void* pointer) { std::free(pointer); }

}  // namespace

// The program copies gumbo's default options, which are data: a reference to the library's
// own would make the loader open it at exec to copy them. These are its values (0.10), with
// allocators of the same kind (the C heap).
extern "C" const GumboOptions kGumboDefaultOptions = {
    allocate, deallocate, nullptr, 8, false, -1, GUMBO_TAG_LAST, GUMBO_NAMESPACE_HTML};

FERROW_ON_DEMAND(gumbo_library, GumboOutput*, gumbo_parse_with_options,
                 (const GumboOptions* options, const char* buffer, size_t buffer_length),
                 (options, buffer, buffer_length))
FERROW_ON_DEMAND(gumbo_library, void, gumbo_destroy_output,
                 (const GumboOptions* options, GumboOutput* output), (options, output))
FERROW_ON_DEMAND(gumbo_library, GumboAttribute*, gumbo_get_attribute,
                 (const GumboVector* attrs, const char* name), (attrs, name))

FERROW_ON_DEMAND(utf8proc_library, utf8proc_ssize_t, utf8proc_iterate,
                 (const utf8proc_uint8_t* str, utf8proc_ssize_t strlen,
                  utf8proc_int32_t* codepoint_ref),
                 (str, strlen, codepoint_ref))
FERROW_ON_DEMAND(utf8proc_library, utf8proc_bool, utf8proc_grapheme_break_stateful,
                 (utf8proc_int32_t codepoint1, utf8proc_int32_t codepoint2,
                  utf8proc_int32_t* state),
                 (codepoint1, codepoint2, state))
FERROW_ON_DEMAND(utf8proc_library, utf8proc_int32_t, utf8proc_tolower, (utf8proc_int32_t c), (c))
FERROW_ON_DEMAND(utf8proc_library, utf8proc_category_t, utf8proc_category,
                 (utf8proc_int32_t codepoint), (codepoint))
FERROW_ON_DEMAND(utf8proc_library, utf8proc_ssize_t, utf8proc_map,
                 (const utf8proc_uint8_t* str, utf8proc_ssize_t strlen, utf8proc_uint8_t** dstptr,
                  utf8proc_option_t options),
                 (str, strlen, dstptr, options))
FERROW_ON_DEMAND(utf8proc_library, utf8proc_uint8_t*, utf8proc_NFKC_Casefold,
                 (const utf8proc_uint8_t* str), (str))

FERROW_ON_DEMAND(inih_library, int, ini_parse_string,
                 (const char* string, ini_handler handler, void* user), (string, handler, user))
