// Timelines opened on demand, through the main window and across a restart.
#include <gtest/gtest.h>

#include "app/main_frame.hpp"
#include "compose/fake_posting_client.hpp"
#include "support/frame_fixture.hpp"

namespace ferrow {
namespace {

using Texts = std::vector<std::string>;

// Records only the calls that dynamic timelines make. Built-in timelines go through timeline(),
// which leaves no trace, so the tests can compare the whole list of calls exactly.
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

class DynamicRestartTest : public testing::FrameFixture {
 protected:
  // The account has to be saved before a frame exists, since the frame is only built later, in
  // make_frame.
  DynamicRestartTest() {
    testing::save_accounts(Json::array({testing::mastodon_record("https://m.example", "1", "me")}));
  }
  std::unique_ptr<MainFrame> make_frame() {
    MainFrame::Services frame_services = services();
    // Every frame gets the same client, so calls made after a restart land in the list the test
    // already watches.
    frame_services.client_factory = [this](const Account&) { return client_; };
    auto frame = std::make_unique<MainFrame>(std::move(frame_services), view_);
    settle();
    return frame;
  }
  // Moves the row in the view first and then tells the frame, which reads the new selection from
  // there.
  void select(MainFrame& frame, const std::string& name) {
    const auto found = std::find(view_.timelines.begin(), view_.timelines.end(), name);
    ASSERT_NE(found, view_.timelines.end()) << name;
    view_.timeline_row = static_cast<std::size_t>(found - view_.timelines.begin());
    frame.on_area_changed();
    settle();
  }

  std::shared_ptr<Client> client_ = std::make_shared<Client>();
};

TEST_F(DynamicRestartTest, ExtraTimelinesAreListedAgainAfterARestartAndLoadByTheirKind) {
  {
    // The inner block destroys the first frame before the second is built, which is what makes
    // this a restart.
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
  // Only the selected timeline loads at start-up; Trending Hashtags is listed but asks for nothing
  // until it is selected below.
  EXPECT_EQ(client_->calls, Texts{"search ann accounts"});
  EXPECT_EQ(view_.status, "Search: ann loaded. 1 items.");
  select(*frame, "Trending Hashtags");
  EXPECT_EQ(client_->calls.back(), "trending_tags 200");
  EXPECT_EQ(view_.posts.size(), 2u);

  // Closed, it is gone for good.
  frame->run_command(CommandId::ID_CLOSE_TIMELINE);
  frame->on_close();
  // Assigning the new frame directly would build it while the old one still existed.
  frame.reset();
  frame = make_frame();
  EXPECT_EQ(view_.timelines.back(), "Search: ann");
  EXPECT_TRUE(prompts_.boxes.empty());
}

}  // namespace
}  // namespace ferrow
