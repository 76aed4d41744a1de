// libcurl opened on demand: it and the two dozen libraries it needs (TLS, HTTP/2, IDN, LDAP,
// Kerberos, SSH...) are the largest share of what the loader would open before the first paint.
// Every libcurl function the program calls is defined here; one that is missing makes the linker
// take the real library again (correct, only slower to start: the start-up benchmark shows it).

// The type-checking macros of curl.h would rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <atomic>
#include <cstdarg>

#include "platform/linux/on_demand/library.hpp"

namespace {

// The constructor is constexpr, so constinit makes this object ready before any dynamic
// initialiser runs, including the one below that registers its address. Creating it opens nothing:
// open() does that with dlopen, on the first call of a function below or just after the first
// paint, whichever comes first. RTLD_LOCAL keeps the library's symbols out of the global scope, so
// the real functions are reached through the handle.
constinit ferrow::platform::OnDemandLibrary curl_library("libcurl.so.4");

// Opened on a worker once the window is up (app start-up asks for it).
const bool opened_after_paint = ferrow::platform::open_after_first_paint({&curl_library});

using GenericFunction = void (*)();

}  // namespace

// Each line becomes an extern "C" function with its own static pointer to the real one. The first
// call looks the pointer up, which may open the library and, on a worker, wait for the first
// paint; later calls only load it. The types must match the declarations in curl.h, which is
// included above, or the definition conflicts with them and does not compile. The last argument
// repeats the parameter names in the order they are passed on.
FERROW_ON_DEMAND(curl_library, CURLcode, curl_global_init, (long flags), (flags))
FERROW_ON_DEMAND(curl_library, void, curl_free, (void* p), (p))
FERROW_ON_DEMAND(curl_library, const char*, curl_easy_strerror, (CURLcode code), (code))
FERROW_ON_DEMAND(curl_library, CURL*, curl_easy_init, (void), ())
FERROW_ON_DEMAND(curl_library, void, curl_easy_cleanup, (CURL * handle), (handle))
FERROW_ON_DEMAND(curl_library, void, curl_easy_reset, (CURL * handle), (handle))
FERROW_ON_DEMAND(curl_library, CURLcode, curl_easy_perform, (CURL * handle), (handle))
FERROW_ON_DEMAND(curl_library, char*, curl_easy_escape,
                 (CURL * handle, const char* text, int length), (handle, text, length))
FERROW_ON_DEMAND(curl_library, char*, curl_easy_unescape,
                 (CURL * handle, const char* text, int length, int* out_length),
                 (handle, text, length, out_length))
FERROW_ON_DEMAND(curl_library, curl_slist*, curl_slist_append,
                 (curl_slist * list, const char* data), (list, data))
FERROW_ON_DEMAND(curl_library, void, curl_slist_free_all, (curl_slist * list), (list))
FERROW_ON_DEMAND(curl_library, CURLM*, curl_multi_init, (void), ())
FERROW_ON_DEMAND(curl_library, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
FERROW_ON_DEMAND(curl_library, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* handle),
                 (multi, handle))
FERROW_ON_DEMAND(curl_library, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* handle),
                 (multi, handle))
FERROW_ON_DEMAND(curl_library, CURLMcode, curl_multi_perform, (CURLM * multi, int* running),
                 (multi, running))
FERROW_ON_DEMAND(curl_library, CURLMcode, curl_multi_poll,
                 (CURLM * multi, curl_waitfd extra[], unsigned int extra_count, int timeout_ms,
                  int* ready),
                 (multi, extra, extra_count, timeout_ms, ready))
FERROW_ON_DEMAND(curl_library, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left),
                 (multi, left))
FERROW_ON_DEMAND(curl_library, CURLSH*, curl_share_init, (void), ())
FERROW_ON_DEMAND(curl_library, CURLSHcode, curl_share_cleanup, (CURLSH * share), (share))
FERROW_ON_DEMAND(curl_library, curl_mime*, curl_mime_init, (CURL * handle), (handle))
FERROW_ON_DEMAND(curl_library, void, curl_mime_free, (curl_mime * mime), (mime))
FERROW_ON_DEMAND(curl_library, curl_mimepart*, curl_mime_addpart, (curl_mime * mime), (mime))
FERROW_ON_DEMAND(curl_library, CURLcode, curl_mime_name, (curl_mimepart * part, const char* name),
                 (part, name))
FERROW_ON_DEMAND(curl_library, CURLcode, curl_mime_type, (curl_mimepart * part, const char* type),
                 (part, type))
FERROW_ON_DEMAND(curl_library, CURLcode, curl_mime_filename,
                 (curl_mimepart * part, const char* name), (part, name))
FERROW_ON_DEMAND(curl_library, CURLcode, curl_mime_filedata,
                 (curl_mimepart * part, const char* file), (part, file))
FERROW_ON_DEMAND(curl_library, CURLcode, curl_mime_data,
                 (curl_mimepart * part, const char* data, size_t size), (part, data, size))
FERROW_ON_DEMAND(curl_library, curl_version_info_data*, curl_version_info, (CURLversion which),
                 (which))
FERROW_ON_DEMAND(curl_library, CURL*, curl_easy_duphandle, (CURL * handle), (handle))
FERROW_ON_DEMAND(curl_library, CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))
FERROW_ON_DEMAND(curl_library, CURLU*, curl_url, (void), ())
FERROW_ON_DEMAND(curl_library, void, curl_url_cleanup, (CURLU * url), (url))
FERROW_ON_DEMAND(curl_library, CURLUcode, curl_url_set,
                 (CURLU * url, CURLUPart what, const char* part, unsigned int flags),
                 (url, what, part, flags))
FERROW_ON_DEMAND(curl_library, CURLUcode, curl_url_get,
                 (CURLU * url, CURLUPart what, char** part, unsigned int flags),
                 (url, what, part, flags))

// The variadic three take one argument whose type follows from the option, as libcurl reads it.

extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  using Function = CURLcode (*)(CURL*, CURLoption, ...);
  // Shared by all calls of this function. Two threads may both find it null and look the symbol
  // up, which is harmless because they store the same address.
  static std::atomic<Function> address{nullptr};
  const Function real = ferrow::platform::resolved(address, curl_library, "curl_easy_setopt");
  va_list args;
  va_start(args, option);
  CURLcode code;
  // An ellipsis cannot be passed on, so the argument is read with its exact type and handed over
  // again. libcurl numbers its options in bands by type: long from 0, object pointers from 10000,
  // functions from 20000, curl_off_t from 30000 and blobs from 40000. CURLOPT_TIMEOUT (13) is thus
  // read as a long, CURLOPT_URL (10002) as a pointer and CURLOPT_WRITEFUNCTION (20011) as a
  // function. Blobs are pointers too, so the second test must catch them before the last branch
  // would read them as curl_off_t.
  if (option < CURLOPTTYPE_OBJECTPOINT)
    code = real(handle, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT || option >= CURLOPTTYPE_BLOB)
    code = real(handle, option, va_arg(args, void*));
  else if (option < CURLOPTTYPE_OFF_T)
    code = real(handle, option, va_arg(args, GenericFunction));
  else
    code = real(handle, option, va_arg(args, curl_off_t));
  va_end(args);
  return code;
}

extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  using Function = CURLcode (*)(CURL*, CURLINFO, ...);
  static std::atomic<Function> address{nullptr};
  const Function real = ferrow::platform::resolved(address, curl_library, "curl_easy_getinfo");
  va_list args;
  va_start(args, info);
  // One type is enough here: libcurl takes the address to write the result to, whatever the result
  // is. CURLINFO_RESPONSE_CODE gets a long* and CURLINFO_EFFECTIVE_URL a char**, and both pass
  // through as void*.
  const CURLcode code = real(handle, info, va_arg(args, void*));
  va_end(args);
  return code;
}

extern "C" CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  using Function = CURLSHcode (*)(CURLSH*, CURLSHoption, ...);
  static std::atomic<Function> address{nullptr};
  const Function real = ferrow::platform::resolved(address, curl_library, "curl_share_setopt");
  va_list args;
  va_start(args, option);
  CURLSHcode code;
  // The share options are not numbered in bands by type, so they are told apart by name. SHARE and
  // UNSHARE take a curl_lock_data value, an enum that is passed through an ellipsis as an int; the
  // two lock callbacks are function pointers; the rest, such as CURLSHOPT_USERDATA, is read as an
  // object pointer. A new option with another argument type needs a branch of its own.
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
    code = real(share, option, va_arg(args, int));
  else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC)
    code = real(share, option, va_arg(args, GenericFunction));
  else
    code = real(share, option, va_arg(args, void*));
  va_end(args);
  return code;
}
