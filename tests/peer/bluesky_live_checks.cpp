// The Bluesky poller against the real local AT Protocol network (started by start.sh): the
// first poll only learns, and a post by a followed account after it arrives as one update.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/strings.hpp"
#include "net/bluesky_client.hpp"
#include "net/bluesky_polling_worker.hpp"

namespace ferrow {
namespace {

struct LiveNetwork {
  std::string pds;
  std::string control;
  std::string chat_did;
};

const LiveNetwork& live_network() {
  static const LiveNetwork found = [] {
    const char* file = std::getenv("FERROW_BLUESKY_PEER");
    if (!file)
      throw std::runtime_error("FERROW_BLUESKY_PEER names no network: run tests/peer/run.sh");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Json ready = Json::parse(text.str());
    return LiveNetwork{text_field(ready, "pds"), text_field(ready, "control"),
                       text_field(ready, "chat_did")};
  }();
  return found;
}

// Waits until the AppView has indexed every write so far.
void indexed() { http_json_request(live_network().control + "/process"); }

struct LiveUser {
  std::string did;
  std::shared_ptr<BlueskyClient> client;
  Account account;
};

LiveUser live_user(const std::string& stem) {
  static std::atomic<int> counter{0};
  const std::string handle =
      stem + std::to_string(getpid()) + "n" + std::to_string(++counter) + ".test";
  const std::string password = "pw-" + handle;
  http_json_request(
      live_network().pds + "/xrpc/com.atproto.server.createAccount", "POST", "",
      Json{{"handle", handle}, {"email", handle + "@mail.test"}, {"password", password}});
  LiveUser user;
  user.account = BlueskyClient::login(handle, password, live_network().pds);
  user.did = user.account.account_id;
  user.client =
      std::make_shared<BlueskyClient>(user.account, SessionChangedCallback{},
                                      BlueskyClientOptions{"", live_network().chat_did, ""});
  indexed();
  return user;
}

TEST(BlueskyLiveNetwork, FirstPollAnnouncesNothingThenANewPostArrivesOnce) {
  LiveUser author = live_user("lva");
  LiveUser reader = live_user("lvr");
  reader.client->follow(author.did);
  StatusDraft before;
  before.text = "Already there when polling starts";
  author.client->post_status(before);
  indexed();

  auto queue = std::make_shared<StreamEventQueue>();
  auto stop = std::make_shared<StopSignal>();
  BlueskyPollingWorker worker(reader.account, reader.client, queue, stop);
  worker.poll_once();
  EXPECT_TRUE(worker.ready());
  EXPECT_EQ(queue->size(), 0u);

  StatusDraft after;
  after.text = "Posted while the reader polls";
  const std::string id = text_field(author.client->post_status(after), "id");
  indexed();
  worker.poll_once();
  std::vector<Json> events = queue->take_all();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_field(events[0], "event"), "update");
  EXPECT_EQ(text_field(member(events[0], "data"), "id"), id);
  EXPECT_EQ(text_field(events[0], "account_key"), account_key(reader.account));
  worker.poll_once();
  EXPECT_EQ(queue->size(), 0u);
}

}  // namespace
}  // namespace ferrow
