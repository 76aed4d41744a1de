#pragma once
// A realistic 200-item timeline for the benchmarks, built from the render fixtures.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include <memory>

#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/settings_store.hpp"
#include "platform/secret_store.hpp"

namespace ferrow {

class NoLoop : public UiServices {
 public:
  void post(std::function<void()>) override {}
  TimerId start_timer(Milliseconds, std::function<void()>, bool) override { return 1; }
  void cancel_timer(TimerId) override {}
  bool on_ui_thread() const override { return true; }
};

// A settings store in a temporary folder, on a GUI loop that never runs anything.
struct BenchSettings {
  explicit BenchSettings(const std::string& name)
      : folder(std::filesystem::temp_directory_path() / name),
        secrets(platform::make_file_secret_store(folder / "s.json")),
        store(ui, *secrets, folder) {}
  NoLoop ui;
  std::filesystem::path folder;
  std::unique_ptr<platform::SecretStore> secrets;
  SettingsStore store;
};

inline Json fixture(const std::string& name) {
  std::ifstream in(std::string(FERROW_FIXTURES_DIR) + "/render/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return parse_json(text.str()).value_or(Json::object());
}

// 200 delivered items: plain posts with mentions, links and images, boosts with audio, quotes of
// quotes, and mention, favourite and follow notifications.
inline std::vector<Json> sample_timeline_items() {
  const Json status = fixture("status.json");
  const Json boost = fixture("boost.json");
  const Json quote = fixture("quote.json");
  const Json notifications = fixture("notifications.json");
  std::vector<Json> items;
  for (int i = 0; items.size() < 200; ++i) {
    Json item;
    switch (i % 5) {
      case 0:
        item = status;
        item["content"] =
            "<p><span class=\"h-card\"><a href=\"https://x.example/@a\" "
            "class=\"u-url mention\">@<span>a</span></a></span> "
            "<span class=\"h-card\"><a href=\"https://x.example/@b\" "
            "class=\"u-url mention\">@<span>b</span></a></span> " +
            text_field(status, "content") + " number " + std::to_string(i) +
            "</p><p>A second paragraph with &quot;quotes&quot; &amp; more.</p>";
        break;
      case 1:
        item = boost;
        break;
      case 2:
        item = quote;
        break;
      default: {
        item = notifications[static_cast<std::size_t>(i) % 4];
      }
    }
    // Every post its own id, so the duplicate rule keeps all 200 rows.
    item["id"] = std::to_string(i);
    for (const char* inner : {"reblog", "status"})
      if (item.contains(inner) && item[inner].is_object())
        item[inner]["id"] = "p" + std::to_string(i);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace ferrow
