// Feeds arbitrary bytes as a server answer: parsed as the transport does, then every record
// turned into its stored text, row, announcements and copy text. Nothing may crash, and rows
// and announcements stay within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/json.hpp"
#include "base/limits.hpp"
#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "platform/secret_store.hpp"
#include "render/post_text.hpp"
#include "render/rows.hpp"
#include "timelines/areas.hpp"

namespace {

struct Renderer {
  Renderer()
      : secrets(ferrow::platform::make_file_secret_store(ferrow::fuzz::scratch_folder() /
                                                         "secrets.json")),
        store(ui, *secrets, ferrow::fuzz::scratch_folder()),
        rows(store, [] { return false; }) {
    store.load_settings();
    // Two accounts, so the announcements carry an account prefix.
    for (const char* id : {"1", "2"}) {
      ferrow::Account account;
      account.instance = "https://m" + std::string(id) + ".example";
      account.account_id = id;
      account.display_name = "Account " + std::string(id);
      store.accounts().push_back(account);
    }
    store.set_active_account_key(ferrow::account_key(store.accounts().front()));
  }
  ferrow::fuzz::IdleUi ui;
  std::unique_ptr<ferrow::platform::SecretStore> secrets;
  ferrow::SettingsStore store;
  ferrow::RowRenderer rows;
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Renderer renderer;
  std::string error;
  auto parsed = ferrow::parse_json(ferrow::fuzz::as_text(data, size), &error);
  if (!parsed) {
    check(!error.empty());
    return 0;
  }
  std::vector<ferrow::Json> items;
  if (parsed->is_array()) {
    for (ferrow::Json& item : *parsed) items.push_back(ferrow::row_item(item));
  } else {
    items.push_back(ferrow::row_item(*parsed));
  }
  const std::string key = renderer.store.active_account_key();
  for (ferrow::Json& item : items) {
    ferrow::prepare_post_texts(item);
    // The parser takes only UTF-8, so every cut must fall between characters.
    const std::string row = renderer.rows.single_row_text(item);
    check(row.size() <= ferrow::MAX_ROW_TEXT_BYTES && ferrow::utf8::is_valid(row));
    renderer.rows.row_columns(item);
    const bool pair = ferrow::is_pair_record(item);
    const ferrow::Json& post = pair ? ferrow::member(item, "status") : item;
    const ferrow::Json& notification = pair ? ferrow::member(item, "notification") : item;
    check(renderer.rows.format_stream_announcement("home post", post, key).size() <=
          ferrow::MAX_ANNOUNCEMENT_BYTES);
    check(renderer.rows.format_notification_announcement(notification, key).size() <=
          ferrow::MAX_ANNOUNCEMENT_BYTES);
    renderer.rows.copyable_post_text(post, pair ? &notification : nullptr);
    ferrow::display_post_text(post, true, true);
    ferrow::extract_external_links(post);
    ferrow::quote_is_pending(post);
  }
  renderer.rows.single_row_texts(items);
  return 0;
}
