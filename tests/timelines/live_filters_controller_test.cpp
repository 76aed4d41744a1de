// Live items through the main window: each account's arrivals are hidden by that account's own
// local filters, whichever account is active.
#include <gtest/gtest.h>

#include "app/main_frame.hpp"
#include "compose/fake_posting_client.hpp"
#include "model/json_files.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"
#include "timelines/filters.hpp"

namespace ferrow {
namespace {

using Texts = std::vector<std::string>;

struct View : MainView {
  void create_menu_bar() override {}
  void build_ui() override {}
  void install_accelerators() override {}
  void set_title(const std::string&) override {}
  void set_status_text(const std::string& text) override { status = text; }
  void set_accounts(const Texts&, std::size_t, bool) override {}
  void set_timelines(const Texts&, std::optional<std::size_t> selected) override {
    timeline_row = selected;
  }
  void select_timeline_row(std::size_t row) override { timeline_row = row; }
  std::optional<std::size_t> selected_timeline_row() const override { return timeline_row; }
  void set_posts(const std::string&, const Texts&) override {}
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return std::nullopt; }
  std::size_t post_row_count() const override { return 0; }
  bool focus_in_window() const override { return true; }
  FocusPlace focus_place() const override { return FocusPlace::Posts; }
  std::string focused_control_name() const override { return {}; }
  std::string selected_account_row_text() const override { return {}; }
  bool put_on_clipboard(const std::string&) override { return true; }
  void show_context_menu() override {}
  void post_command(CommandId) override {}
  void close() override {}
  void destroy() override {}

  std::string status;
  std::optional<std::size_t> timeline_row;
};

struct Answers : Prompts {
  void show_message(const std::string& text, const std::string&, MessageIcon) override {
    boxes.push_back(text);
  }
  bool ask_yes_no(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> ask_single_field(const std::string&, const std::string&,
                                              const std::string&) override {
    return std::nullopt;
  }
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>&) override {
    return std::nullopt;
  }
  Texts boxes;
};

struct Spoken : Feedback {
  void speak(const std::string& text) override { said.push_back(text); }
  void play_sound_event(const std::string&) override {}
  Texts said;
};

class Client : public testing::FakePostingClient {
 public:
  Json timeline(const std::string&, int) override { return Json::array(); }
};

class IdleWorker : public LiveWorker {
 public:
  void start() override { running_ = true; }
  bool running() const override { return running_; }

 private:
  bool running_ = false;
};

Json post(const std::string& id, const std::string& text, const std::string& author) {
  return Json{{"id", id},
              {"content", "<p>" + text + "</p>"},
              {"created_at", "2024-01-01T00:00:00Z"},
              {"visibility", "public"},
              {"account", {{"id", author}, {"acct", "u" + author}, {"display_name", ""}}}};
}

class LiveFiltersTest : public testing::DataRootTest {
 protected:
  LiveFiltersTest() {
    Json accounts = Json::array();
    for (const char* id : {"1", "2"})
      accounts.push_back({{"instance", std::string("https://host") + id + ".example"},
                          {"client_id", "id"},
                          {"client_secret", "secret"},
                          {"access_token", "token"},
                          {"display_name", std::string("user") + id},
                          {"account_id", id},
                          {"platform", "mastodon"}});
    save_json(read_data_folder() / "Settings" / "accounts.json", accounts);
  }
  std::unique_ptr<MainFrame> make_frame() {
    MainFrame::Services services{loop_, prompts_, feedback_,
                                 platform::make_file_secret_store(root_ / "secrets.json")};
    services.client_factory = [this](const Account&) { return client_; };
    services.live_worker_factory = [](const Account&, std::shared_ptr<StreamEventQueue>,
                                      std::shared_ptr<StopSignal>) {
      return std::make_unique<IdleWorker>();
    };
    auto frame = std::make_unique<MainFrame>(std::move(services), view_);
    settle();
    return frame;
  }
  void settle() {
    while (workers_.run_one() || loop_.run_pending() > 0) {
    }
  }

  testing::WorkerQueue workers_;
  testing::ManualUiLoop loop_;
  View view_;
  Answers prompts_;
  Spoken feedback_;
  std::shared_ptr<Client> client_ = std::make_shared<Client>();
};

TEST_F(LiveFiltersTest, ABackgroundAccountsLiveItemsMeetItsOwnFilters) {
  auto frame = make_frame();
  SettingsStore& store = frame->store();
  const std::string active = account_key(store.accounts()[0]);
  const std::string background = account_key(store.accounts()[1]);
  ASSERT_EQ(store.active_account_key(), active);
  store.set_local_filters(Json::array({make_local_filter("fruit", true, "apple", {})}), active);
  // The kind "your posts" needs the background account's own id, not the active one's.
  store.set_local_filters(Json::array({make_local_filter("veg", true, "carrot", {}),
                                       make_local_filter("mine", true, "", {"your_posts"})}),
                          background);

  frame->live_updates().start_streaming();
  StreamEventQueue& queue = frame->live_updates().stream_events();
  queue.push(stream_event("update", background, post("11", "apple pie", "7")));
  queue.push(stream_event("update", background, post("12", "carrot cake", "7")));
  queue.push(stream_event("update", background, post("13", "my own words", "2")));
  queue.push(stream_event("update", background, post("14", "not mine", "1")));
  feedback_.said.clear();
  frame->live_updates().process_stream_events();

  EXPECT_EQ(view_.status, "2 new social updates.");
  const std::string spoken = [&] {
    std::string all;
    for (const std::string& words : feedback_.said) all += words + "\n";
    return all;
  }();
  EXPECT_NE(spoken.find("apple pie"), std::string::npos) << spoken;
  EXPECT_NE(spoken.find("not mine"), std::string::npos) << spoken;
  EXPECT_EQ(spoken.find("carrot"), std::string::npos) << spoken;
  EXPECT_EQ(spoken.find("my own words"), std::string::npos) << spoken;
  // Hidden items are still cached, under the account they came for.
  EXPECT_EQ(frame->timelines().timeline_cache_for_account(background)["Home"].size(), 4u);
}

}  // namespace
}  // namespace ferrow
