// Live items through the main window: each account's arrivals are hidden by that account's own
// local filters, whichever account is active.
#include <gtest/gtest.h>

#include "app/main_frame.hpp"
#include "compose/fake_posting_client.hpp"
#include "support/frame_fixture.hpp"
#include "timelines/filters.hpp"

namespace ferrow {
namespace {

// An empty answer for any timeline, so the rows and cache entries checked below come from the
// pushed events alone.
class Client : public testing::FakePostingClient {
 public:
  Json timeline(const std::string&, int) override { return Json::array(); }
};

Json post(const std::string& id, const std::string& text, const std::string& author) {
  return Json{{"id", id},
              {"content", "<p>" + text + "</p>"},
              {"created_at", "2024-01-01T00:00:00Z"},
              {"visibility", "public"},
              {"account", {{"id", author}, {"acct", "u" + author}, {"display_name", ""}}}};
}

class LiveFiltersTest : public testing::FrameFixture {
 protected:
  // Saves the two accounts before a test builds its frame, so the frame's store starts with both.
  // Their ids differ, which is what lets "your_posts" tell them apart.
  LiveFiltersTest() {
    Json accounts = Json::array();
    for (const char* id : {"1", "2"})
      accounts.push_back(testing::mastodon_record(std::string("https://host") + id + ".example", id,
                                                  std::string("user") + id));
    testing::save_accounts(accounts);
  }
  // Each account gets the same client, and the worker factory is replaced as well, so the events
  // come from the test's own pushes.
  std::unique_ptr<MainFrame> make_frame() {
    MainFrame::Services frame_services = services();
    frame_services.client_factory = [this](const Account&) { return client_; };
    frame_services.live_worker_factory = testing::idle_live_worker;
    auto frame = std::make_unique<MainFrame>(std::move(frame_services), view_);
    settle();
    return frame;
  }

  std::shared_ptr<Client> client_ = std::make_shared<Client>();
};

// Of the four items pushed for the background account, "apple pie" stays because that filter
// belongs to the active account, and "carrot cake" goes by its text. Author 2 is the background
// account itself, so item 13 goes too; author 1 is the active account's id, so item 14 must stay.
// That leaves the two updates announced.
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
  // Anything spoken while starting is dropped here, so the checks see only the words of the drain
  // that follows.
  feedback_.spoken.clear();
  // Drains the queue by a direct call, without waiting for a timer.
  frame->live_updates().process_stream_events();

  EXPECT_EQ(view_.status, "2 new social updates.");
  const std::string spoken = [&] {
    std::string all;
    for (const std::string& words : feedback_.spoken) all += words + "\n";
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
