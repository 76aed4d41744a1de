// Feeds arbitrary bytes as the Link header of an answer, as the paging of timelines reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "net/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ferrow::HttpHeaders headers;
  headers.add("Link", ferrow::fuzz::as_text(data, size));
  for (const char* rel : {"next", "prev"}) {
    const std::string url = ferrow::link_header_url(&headers, rel);
    // The address is taken from inside one pair of angle brackets.
    if (url.find('>') != std::string::npos) std::abort();
  }
  return 0;
}
