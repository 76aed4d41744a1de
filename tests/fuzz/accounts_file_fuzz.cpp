// Feeds arbitrary bytes as accounts.json and loads the accounts as start-up does (secrets in a
// file store of the scratch folder).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "model/account_store.hpp"
#include "platform/secret_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = ferrow::fuzz::scratch_folder() / "accounts";
  const auto file = folder / "Settings" / "accounts.json";
  ferrow::fuzz::write_input(file, data, size);
  auto secrets = ferrow::platform::make_file_secret_store(folder / "secrets.json");
  ferrow::AccountStore store(file, *secrets);
  std::vector<ferrow::Account> accounts = store.load();
  for (const ferrow::Account& account : accounts) ferrow::account_key(account);
  // Writing back what was read keeps unreadable elements; it must not fail on them.
  if (store.found_plain_secrets()) store.save(accounts);
  return 0;
}
