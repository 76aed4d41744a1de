// Feeds arbitrary bytes as settings.json and reads every section the program takes from it.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "model/settings_store.hpp"
#include "platform/secret_store.hpp"

// The scripted UI and the secret store live for the whole run, while a new SettingsStore is built
// for each input, so no settings loaded from one input are still in memory for the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ferrow::fuzz::IdleUi ui;
  const auto folder = ferrow::fuzz::scratch_folder() / "settings";
  static auto secrets = ferrow::platform::make_file_secret_store(ferrow::fuzz::scratch_folder() /
                                                                 "settings-secrets.json");
  ferrow::SettingsStore store(ui, *secrets, folder);
  // This has to come between the constructor, which supplies the path, and load_settings, which
  // reads the file. write_input first removes the whole folder around the settings file.
  ferrow::fuzz::write_input(store.settings_path(), data, size);
  store.load_settings();
  store.initial_active_account_key();
  store.post_columns();
  store.reading_settings();
  store.sound_settings();
  store.nicknames();
  store.local_filters();
  store.speech_timelines();
  store.global_shortcuts();
  store.last_seen_startup_items();
  store.timeline_positions();
  store.should_provide_confirmations();
  store.reverse_timelines();
  store.condense_mentions();
  store.timeline_load_limit();
  store.platform_timeline_load_limit();
  auto order = store.load_timeline_order();
  store.saved_selected_timeline(order);
  store.apply_timeline_order(order, "");
  // IdleUi never fires a timer, so a delayed save could not run here.
  store.cancel_position_save();
  return 0;
}
