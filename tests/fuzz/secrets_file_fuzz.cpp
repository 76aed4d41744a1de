// Feeds arbitrary bytes as the file the secrets fall back to, then reads and changes secrets.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "platform/secret_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = ferrow::fuzz::scratch_folder() / "secrets" / "secrets.json";
  ferrow::fuzz::write_input(file, data, size);
  auto store = ferrow::platform::make_file_secret_store(file);
  store->load("a1b2", "access_token");
  store->load("", "");
  store->store("a1b2", "access_token", "token");
  if (store->load("a1b2", "access_token") != "token") std::abort();
  store->remove("a1b2", "access_token");
  return 0;
}
