// Row texts of a 200-post timeline: the GUI-thread cost with the plain texts prepared on the
// worker, the same without preparation, and the HTML-to-text step alone for the same bodies.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings_store.hpp"
#include "platform/secret_store.hpp"
#include "render/post_text.hpp"
#include "render/rows.hpp"

namespace ferrow {
namespace {

class NoLoop : public UiServices {
 public:
  void post(std::function<void()>) override {}
  TimerId start_timer(Milliseconds, std::function<void()>, bool) override { return 1; }
  void cancel_timer(TimerId) override {}
  bool on_ui_thread() const override { return true; }
};

Json fixture(const std::string& name) {
  std::ifstream in(std::string(FERROW_FIXTURES_DIR) + "/render/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return parse_json(text.str()).value_or(Json::object());
}

// 200 items: plain posts with mentions, links and images, boosts with audio, quotes of quotes,
// and mention, favourite and follow notifications as pair records.
std::vector<Json> timeline() {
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
        const Json& notification = notifications[static_cast<std::size_t>(i) % 4];
        item = Json::object();
        const Json& post = member(notification, "status");
        item["status"] = post.is_object() ? post : notification;
        item["notification"] = notification;
      }
    }
    item["id"] = std::to_string(i);
    items.push_back(std::move(item));
  }
  return items;
}

struct Fixture {
  NoLoop ui;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "ferrow_render_bench";
  std::unique_ptr<platform::SecretStore> secrets =
      platform::make_file_secret_store(folder / "s.json");
  SettingsStore settings{ui, *secrets, folder};
  RowRenderer rows{settings, [] { return true; }};
  Fixture() {
    settings.set_nicknames(
        *parse_json(R"([{"original": "Grace Hopper", "substitute": "Amazing Grace"},
                                           {"original": "bob", "substitute": "Robert"}])"));
  }
};

void BM_RowTextsPrepared(benchmark::State& state) {
  Fixture f;
  std::vector<Json> items = timeline();
  for (Json& item : items) prepare_post_texts(item);
  for (auto _ : state) benchmark::DoNotOptimize(f.rows.single_row_texts(items));
  state.counters["per_row_us"] = benchmark::Counter(
      static_cast<double>(items.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RowTextsUnprepared(benchmark::State& state) {
  Fixture f;
  std::vector<Json> items = timeline();
  for (auto _ : state) benchmark::DoNotOptimize(f.rows.single_row_texts(items));
  state.counters["per_row_us"] = benchmark::Counter(
      static_cast<double>(items.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RowTextOneByOne(benchmark::State& state) {
  Fixture f;
  std::vector<Json> items = timeline();
  for (Json& item : items) prepare_post_texts(item);
  for (auto _ : state)
    for (const Json& item : items) benchmark::DoNotOptimize(f.rows.single_row_text(item));
}

void BM_PreparePostTexts(benchmark::State& state) {
  std::vector<Json> items = timeline();
  for (auto _ : state)
    for (Json& item : items) prepare_post_texts(item);
}

void BM_HtmlToTextAlone(benchmark::State& state) {
  std::vector<std::string> bodies;
  for (const Json& item : timeline()) {
    const Json& post = item.contains("notification") ? member(item, "status") : item;
    const Json& shown = member(post, "reblog").is_object() ? member(post, "reblog") : post;
    bodies.push_back(text_field(shown, "content"));
  }
  for (auto _ : state)
    for (const std::string& body : bodies) benchmark::DoNotOptimize(html_to_text(body));
}

BENCHMARK(BM_RowTextsPrepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowTextsUnprepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowTextOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparePostTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToTextAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

BENCHMARK_MAIN();
