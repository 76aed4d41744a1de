// Timelines opened on demand, through the main window and across a restart.
#include <gtest/gtest.h>

#include "app/main_frame.hpp"
#include "compose/fake_posting_client.hpp"
#include "model/json_files.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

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
  void set_timelines(const Texts& names, std::optional<std::size_t> selected) override {
    timelines = names;
    timeline_row = selected;
  }
  void select_timeline_row(std::size_t row) override { timeline_row = row; }
  std::optional<std::size_t> selected_timeline_row() const override { return timeline_row; }
  void set_posts(const std::string&, const Texts& rows) override { posts = rows; }
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t row, bool) override { post_row = row; }
  std::optional<std::size_t> selected_post_row() const override { return post_row; }
  std::size_t post_row_count() const override { return posts.size(); }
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
  Texts timelines, posts;
  std::optional<std::size_t> timeline_row, post_row;
};

struct Answers : Prompts {
  void show_message(const std::string& text, const std::string&, MessageIcon) override {
    boxes.push_back(text);
  }
  bool ask_yes_no(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> ask_single_field(const std::string&, const std::string&,
                                              const std::string&) override {
    return typed;
  }
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>&) override {
    return std::nullopt;
  }
  std::optional<SearchAnswer> ask_search() override { return search; }
  Texts boxes;
  std::optional<std::string> typed;
  std::optional<SearchAnswer> search;
};

struct Quiet : Feedback {
  void speak(const std::string&) override {}
  void play_sound_event(const std::string&) override {}
};

class Client : public testing::FakePostingClient {
 public:
  Json timeline(const std::string&, int) override { return Json::array(); }
  Json trending_tags(int most) override {
    calls.push_back("trending_tags " + std::to_string(most));
    return Json::array({{{"name", "rust"}}, {{"name", "cats"}}});
  }
  Json search(const std::string& query, const std::string& type, int) override {
    calls.push_back("search " + query + " " + type);
    return Json::parse(R"([{"_result_type":"user","account":{"id":"9","acct":"ann"}}])");
  }
  Texts calls;
};

class DynamicRestartTest : public testing::DataRootTest {
 protected:
  DynamicRestartTest() {
    save_json(read_data_folder() / "Settings" / "accounts.json",
              Json::array({{{"instance", "https://m.example"},
                            {"client_id", "id"},
                            {"client_secret", "secret"},
                            {"access_token", "token"},
                            {"display_name", "me"},
                            {"account_id", "1"},
                            {"platform", "mastodon"}}}));
  }
  std::unique_ptr<MainFrame> make_frame() {
    MainFrame::Services services{loop_, prompts_, feedback_,
                                 platform::make_file_secret_store(root_ / "secrets.json")};
    services.client_factory = [this](const Account&) { return client_; };
    auto frame = std::make_unique<MainFrame>(std::move(services), view_);
    settle();
    return frame;
  }
  void settle() {
    while (workers_.run_one() || loop_.run_pending() > 0) {
    }
  }
  void select(MainFrame& frame, const std::string& name) {
    const auto found = std::find(view_.timelines.begin(), view_.timelines.end(), name);
    ASSERT_NE(found, view_.timelines.end()) << name;
    view_.timeline_row = static_cast<std::size_t>(found - view_.timelines.begin());
    frame.on_area_changed();
    settle();
  }

  testing::WorkerQueue workers_;
  testing::ManualUiLoop loop_;
  View view_;
  Answers prompts_;
  Quiet feedback_;
  std::shared_ptr<Client> client_ = std::make_shared<Client>();
};

TEST_F(DynamicRestartTest, ExtraTimelinesAreListedAgainAfterARestartAndLoadByTheirKind) {
  {
    auto frame = make_frame();
    frame->run_command(CommandId::ID_TRENDING_HASHTAGS_TIMELINE);
    settle();
    EXPECT_EQ(view_.posts.size(), 2u);
    prompts_.search = SearchAnswer{"ann", "Users"};
    frame->run_command(CommandId::ID_SEARCH);
    settle();
    EXPECT_EQ(view_.timelines.back(), "Search: ann");
    frame->on_close();
  }
  EXPECT_EQ(client_->calls, (Texts{"trending_tags 200", "search ann accounts"}));
  client_->calls.clear();

  auto frame = make_frame();
  EXPECT_EQ((Texts{view_.timelines.end() - 2, view_.timelines.end()}),
            (Texts{"Trending Hashtags", "Search: ann"}));
  // The last selected one is selected again and loads by its stored kind.
  EXPECT_EQ(frame->store().current_area(), "Search: ann");
  EXPECT_EQ(client_->calls, Texts{"search ann accounts"});
  EXPECT_EQ(view_.status, "Search: ann loaded. 1 items.");
  select(*frame, "Trending Hashtags");
  EXPECT_EQ(client_->calls.back(), "trending_tags 200");
  EXPECT_EQ(view_.posts.size(), 2u);

  // Closed, it is gone for good.
  frame->run_command(CommandId::ID_CLOSE_TIMELINE);
  frame->on_close();
  frame.reset();
  frame = make_frame();
  EXPECT_EQ(view_.timelines.back(), "Search: ann");
  EXPECT_TRUE(prompts_.boxes.empty());
}

}  // namespace
}  // namespace ferrow
