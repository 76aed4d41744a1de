// The Bluesky poller against the real local AT Protocol network (started by start.sh): the
// first poll only learns, and a post by a followed account after it arrives as one update.

#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "net/bluesky_client.hpp"
#include "net/bluesky_polling_worker.hpp"
#include "peer/peer_network.hpp"

namespace ferrow {
namespace {

using testing::new_peer_user;
using testing::wait_for_indexing;

TEST(BlueskyLiveNetwork, FirstPollAnnouncesNothingThenANewPostArrivesOnce) {
  auto author = new_peer_user("lva");
  auto reader = new_peer_user("lvr");
  reader->client->follow(author->did);
  StatusDraft before;
  before.text = "Already there when polling starts";
  author->client->post_status(before);
  wait_for_indexing();

  auto queue = std::make_shared<StreamEventQueue>();
  auto stop = std::make_shared<StopSignal>();
  BlueskyPollingWorker worker(reader->account, reader->client, queue, stop);
  worker.poll_once();
  EXPECT_TRUE(worker.ready());
  EXPECT_EQ(queue->size(), 0u);

  StatusDraft after;
  after.text = "Posted while the reader polls";
  const std::string id = text_field(author->client->post_status(after), "id");
  wait_for_indexing();
  worker.poll_once();
  std::vector<Json> events = queue->take_all();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_field(events[0], "event"), "update");
  EXPECT_EQ(text_field(member(events[0], "data"), "id"), id);
  EXPECT_EQ(text_field(events[0], "account_key"), account_key(reader->account));
  worker.poll_once();
  EXPECT_EQ(queue->size(), 0u);
}

}  // namespace
}  // namespace ferrow
