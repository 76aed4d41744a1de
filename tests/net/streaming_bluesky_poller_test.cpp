/*
 * Checks the Bluesky poller by driving it against a fake client whose lists and failures the test
 * edits between polls. A poll asks the client for its areas, compares the ids with those already
 * seen and puts new items on a shared event queue, which the tests drain and compare as text.
 * Three cases call poll_once on the test's own thread, so results are there when it returns; the
 * last one starts the worker's thread and ends it through the shared stop signal.
 */
#include <gtest/gtest.h>

#include "compose/fake_posting_client.hpp"
#include "net/bluesky_polling_worker.hpp"

namespace ferrow {
namespace {
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Each area answers what the test put there, newest first; an area with an error text throws.
class PolledClient : public testing::FakePostingClient {
 public:
  Json timeline(const std::string& area, int count) override {
    std::lock_guard lock(areas_mutex);
    limits.push_back(count);
    if (auto failure = failures.find(area); failure != failures.end() && !failure->second.empty())
      throw std::runtime_error(failure->second);
    Json items = Json::array();
    // An area the test did not fill is created empty by operator[] and answers an empty list.
    for (const std::string& id : areas[area]) {
      Json item = Json::object();
      if (area == "Mentions" || area == "Notifications") {
        item["id"] = "";  // ids of the status stand in, as item_id allows
        item["status"] = Json::object({{"id", id}});
      } else {
        item["id"] = id;
      }
      items.push_back(item);
    }
    return items;
  }
  // Held by timeline alone: tests change the maps without it, so they must do so before start() or
  // between their own poll_once calls.
  std::mutex areas_mutex;
  std::map<std::string, Texts> areas;
  std::map<std::string, std::string> failures;
  std::vector<int> limits;
};

// Empties the queue as it reads, so a second call shows just what came after the first.
Texts names(StreamEventQueue& queue) {
  Texts out;
  for (const Json& e : queue.take_all())
    out.push_back(text_field(e, "event") + ":" + bluesky_item_id(member(e, "data")));
  return out;
}

struct Poller {
  std::shared_ptr<PolledClient> client = std::make_shared<PolledClient>();
  std::shared_ptr<StreamEventQueue> queue = std::make_shared<StreamEventQueue>();
  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
  BlueskyPollingWorker worker;
  explicit Poller(std::chrono::milliseconds interval = BLUESKY_POLL_INTERVAL)
      : worker(account(), client, queue, stop, interval) {}
  static Account account() {
    Account a;
    a.platform = "bluesky";
    a.instance = "https://bsky.social";
    a.account_id = "did:plc:me";
    return a;
  }
};

TEST(BlueskyPoller, FirstPollLearnsThenOnlyNewItemsAreQueuedOldestFirst) {
  Poller p;
  p.client->areas = {{"Home", {"h2", "h1"}},
                     {"Mentions", {"m1"}},
                     {"Notifications", {"n1"}},
                     {"Messages", {"d1"}}};
  EXPECT_FALSE(p.worker.ready());
  p.worker.poll_once();
  EXPECT_TRUE(p.worker.ready());
  EXPECT_TRUE(names(*p.queue).empty());
  EXPECT_EQ(p.client->limits, (std::vector<int>{30, 30, 30, 30}));

  p.client->areas = {{"Home", {"h4", "h3", "h2"}},
                     {"Mentions", {"m2", "m1"}},
                     {"Notifications", {"n1"}},
                     {"Messages", {"d2", "d1"}}};
  p.worker.poll_once();
  // h2 was learned in the first poll, so of h4, h3, h2 two are new and come out reversed, h3
  // before h4. A new mention arrives as a notification, and n1 and d1 are known already.
  EXPECT_EQ(names(*p.queue), (Texts{"update:h3", "update:h4", "notification:m2", "message:d2"}));
  p.worker.poll_once();
  EXPECT_TRUE(names(*p.queue).empty());
}

TEST(BlueskyPoller, AFailedRequiredAreaQueuesNothingAndAFailedMessagesAreaIsSkipped) {
  Poller p;
  p.client->failures["Messages"] = "chat is off";
  p.worker.poll_once();  // Messages failing does not fail the poll
  EXPECT_TRUE(p.worker.ready());

  p.client->areas["Home"] = {"h1"};
  p.client->areas["Mentions"] = {"m1"};
  p.client->failures["Notifications"] = "HTTP Error 502: Bad Gateway";
  EXPECT_THROW(p.worker.poll_once(), std::runtime_error);
  EXPECT_TRUE(names(*p.queue).empty());

  // What the failed poll saw was not learned, so it still arrives.
  p.client->failures["Notifications"] = "";
  p.client->failures["Messages"] = "";
  // This is the first good read of Messages, yet d1 is queued rather than learned: the learning
  // poll counts for the worker as a whole, not per area.
  p.client->areas["Messages"] = {"d1"};
  p.worker.poll_once();
  EXPECT_EQ(names(*p.queue), (Texts{"update:h1", "notification:m1", "message:d1"}));
}

TEST(BlueskyPoller, NotReadyUntilAPollSucceeds) {
  Poller p;
  // A failed first poll must not use up the learning step, or h1, which was there from the start,
  // would be announced as new.
  p.client->failures["Home"] = "offline";
  p.client->areas["Home"] = {"h1"};
  EXPECT_THROW(p.worker.poll_once(), std::runtime_error);
  EXPECT_FALSE(p.worker.ready());
  p.client->failures["Home"] = "";
  p.worker.poll_once();  // the first good poll still only learns
  EXPECT_TRUE(names(*p.queue).empty());
}

TEST(BlueskyPoller, SeenIdsKeepTheNewestThreeHundredAndAlwaysTheCurrentOnes) {
  SeenIds seen;
  Texts first;
  for (int i = 0; i < 290; ++i) first.push_back("a" + std::to_string(i));
  seen.add_all(first, 300);
  // a0 is a repeat and the other eleven are new: 290 + 11 = 301, one over the cap, so exactly one
  // id has to go.
  Texts current{"a0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "b10", "b11"};
  seen.add_all(current, 300);
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_TRUE(seen.contains("a0"));   // seen again now, so among the newest
  EXPECT_FALSE(seen.contains("a1"));  // the oldest went
  EXPECT_TRUE(seen.contains("a2"));
  EXPECT_TRUE(seen.contains("b11"));
}

TEST(BlueskyPoller, ThreadQueuesFailuresAndStopsWithinASecond) {
  Poller p(std::chrono::milliseconds(100));
  p.client->failures["Home"] = "offline";
  p.worker.start();
  const auto until = std::chrono::steady_clock::now() + 5s;
  Texts seen;
  // Sampled every 10 ms against a 100 ms interval, so the loop normally ends at two errors before
  // a third joins them.
  while (seen.size() < 2 && std::chrono::steady_clock::now() < until) {
    for (const Json& e : p.queue->take_all()) seen.push_back(text_field(e, "data"));
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(seen, (Texts{"offline", "offline"}));
  const auto asked = std::chrono::steady_clock::now();
  p.stop->set();
  while (p.worker.running() && std::chrono::steady_clock::now() - asked < 2s)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(p.worker.running());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

}  // namespace
}  // namespace ferrow
