/*
 * Each deleter passes its pointer to the free function libcurl pairs with that type; unique_ptr
 * skips null, so an empty owner frees nothing.
 */
#pragma once
// Deleters that let std::unique_ptr own libcurl's handles.

#include <curl/curl.h>

namespace ferrow {

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

}  // namespace ferrow
