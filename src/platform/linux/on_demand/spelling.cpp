// Enchant opened on demand: only the compose window checks spelling.

#include <enchant.h>

#include "platform/linux/on_demand/library.hpp"

namespace {

// Constant initialisation makes this object ready before any run-time initialiser could call
// through it. Unlike the other on_demand files, this one does not pass its library to
// open_after_first_paint, so nothing here schedules its opening.
constinit ferrow::platform::OnDemandLibrary enchant_library("libenchant-2.so.2");

}  // namespace

// Each entry gives the library, result type, name, parameters and then the parameters' names in
// the same order, with () where there are none; the parentheses keep a list's commas inside one
// macro argument. What Enchant allocates goes back through Enchant: dictionaries to
// enchant_broker_free_dict, suggestions to enchant_dict_free_string_list.
FERROW_ON_DEMAND(enchant_library, EnchantBroker*, enchant_broker_init, (void), ())
FERROW_ON_DEMAND(enchant_library, void, enchant_broker_free, (EnchantBroker * broker), (broker))
FERROW_ON_DEMAND(enchant_library, EnchantDict*, enchant_broker_request_dict,
                 (EnchantBroker * broker, const char* const tag), (broker, tag))
FERROW_ON_DEMAND(enchant_library, void, enchant_broker_free_dict,
                 (EnchantBroker * broker, EnchantDict* dict), (broker, dict))
FERROW_ON_DEMAND(enchant_library, const char*, enchant_broker_get_error, (EnchantBroker * broker),
                 (broker))
FERROW_ON_DEMAND(enchant_library, int, enchant_dict_check,
                 (EnchantDict * dict, const char* const word, ssize_t len), (dict, word, len))
FERROW_ON_DEMAND(enchant_library, char**, enchant_dict_suggest,
                 (EnchantDict * dict, const char* const word, ssize_t len, size_t* out_n_suggs),
                 (dict, word, len, out_n_suggs))
FERROW_ON_DEMAND(enchant_library, void, enchant_dict_free_string_list,
                 (EnchantDict * dict, char** string_list), (dict, string_list))
