/*
 * Runs the streaming worker against a loopback HTTP server whose script decides, by path or
 * connection number, whether to send events, fail, hang or end the stream. The worker opens the
 * user stream, queues what it parses, reconnects after an end or an error and reads missed items
 * over the REST paths. Tests collect the queue into a list, compare it with what was sent, then
 * set the stop signal and poll running() to see the thread end. Scripts that hold a connection
 * need the server itself to see it shut down, so they reach it through a pointer set before the
 * worker starts.
 */
#include "net/streaming_worker.hpp"

#include <gtest/gtest.h>

#include "net/http.hpp"
#include "net/streaming_loopback.hpp"

namespace ferrow {
namespace {
using namespace std::chrono_literals;
using testing::RawConnection;
using testing::RawServer;

// Collects the queue's events as they come.
struct Events {
  std::shared_ptr<StreamEventQueue> queue = std::make_shared<StreamEventQueue>();
  std::vector<Json> seen;
  // count is the total collected so far, not the number of new events, because seen is kept
  // between calls. On a time-out it returns false and what did arrive stays in seen.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      for (Json& e : queue->take_all()) seen.push_back(std::move(e));
      if (seen.size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Json& e : seen) {
      std::string id = id_field(member(e, "data"), "id");
      out.push_back(text_field(e, "event") + (id.empty() ? "" : ":" + id));
    }
    return out;
  }
};

Account account_on(const std::string& url) {
  Account a;
  // The trailing slash checks that joining the paths does not double it: the tests expect
  // /api/v1/streaming/user with one leading slash.
  a.instance = url + "/";
  a.access_token = "tok";
  a.account_id = "1";
  return a;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

StreamingOptions quick() {
  StreamingOptions options;
  // Well above the 30 ms between the pieces of the slow stream and below the 3 s silence of the
  // time-out case.
  options.read_timeout = 600ms;
  options.retry_delay = 300ms;
  options.max_retry_delay = 1200ms;
  return options;
}

// Holds a stream open with nothing on it until the test ends or the worker leaves.
void hold(RawConnection& c, const RawServer& server) {
  c.stream_headers();
  // Waits in 100 ms slices so that either end frees this thread, which the server's destructor
  // joins.
  while (!server.done() && !c.wait_for_close(100ms)) {
  }
}

TEST(StreamingWorkerService, QueuesExactlyTheUpdatesAndNotificationsOfASlowStream) {
  RawServer* self = nullptr;
  RawServer server([&](RawConnection& c) {
    if (c.request().path() != "/api/v1/streaming/user") return c.json("[]");
    // index counts REST connections too. When the first stream's script returns, the socket closes
    // and the worker reconnects; holding that one and answering [] elsewhere adds no further
    // events.
    if (c.index() > 0) return hold(c, *self);
    // The worker takes an item at each data line under the latest event name, without needing a
    // blank line. So 200 and 201 both count as notifications, the comment line between them
    // changes nothing, and the delete and status.update items are dropped.
    c.stream_headers();
    // Pieces cut mid-line, heartbeats, other events and noise between the ones that count.
    for (const std::string piece :
         {":thump\n", "event: upd", "ate\ndata: {\"id\":\"100\",\"content\":\"caf\xc3",
          "\xa9\"}\n\n", "event: delete\ndata: 99\n", "id: 7\nretry: 5\nnonsense\n",
          "  event:   notification  \r\n", "data:{\"id\":\"200\",\"type\":\"mention\"}\n",
          ":thump\n", "data: {\"id\":\"201\",\"type\":\"follow\"}\n", "event: status.update\n",
          "data: {\"id\":\"100\"}\n"}) {
      c.write(piece);
      // The pause lets the pieces reach the worker as separate reads, so the two-byte letter cut
      // after c3 tests joining across reads.
      std::this_thread::sleep_for(30ms);
    }
  });
  self = &server;
  Events events;
  auto stop = std::make_shared<StopSignal>();
  StreamingWorker worker(account_on(server.url()), events.queue, stop, quick());
  worker.start();
  ASSERT_TRUE(events.wait_for(3));
  EXPECT_EQ(events.names(),
            (std::vector<std::string>{"update:100", "notification:200", "notification:201"}));
  EXPECT_EQ(text_field(member(events.seen[0], "data"), "content"), "caf\xc3\xa9");
  EXPECT_EQ(text_field(events.seen[0], "account_key"), account_key(account_on(server.url())));
  // The account's own id travels with each item, for the drain's filters.
  EXPECT_EQ(text_field(events.seen[2], "own_id"), "1");

  const testing::RawRequest first = server.requests().front();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.target, "/api/v1/streaming/user");
  EXPECT_EQ(first.headers.at("authorization"), "Bearer tok");
  EXPECT_EQ(first.headers.at("accept"), "text/event-stream");
  EXPECT_EQ(first.headers.at("user-agent"), std::string(USER_AGENT));
  stop->set();
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
}

TEST(StreamingWorkerService, NormalEndReconnectsAtOnceAndFillsTheGapInOrder) {
  RawServer* self = nullptr;
  RawServer server([&](RawConnection& c) {
    const std::string path = c.request().path();
    // The answer is newest first, so the worker has to turn the list round to queue 102 before
    // 103.
    if (path == "/api/v1/timelines/home")
      return c.json(R"([{"id":"103","content":"c"},{"id":"102","content":"b"}])");
    if (path == "/api/v1/notifications") return c.json(R"([{"id":"301","type":"favourite"}])");
    if (c.index() > 0) return hold(c, *self);
    c.stream_headers();
    c.write("event: update\ndata: {\"id\":\"101\"}\nevent: notification\ndata: {\"id\":\"300\"}\n");
  });
  self = &server;
  Events events;
  auto stop = std::make_shared<StopSignal>();
  StreamingOptions options = quick();
  options.retry_delay = 3s;  // far from "at once"
  StreamingWorker worker(account_on(server.url()), events.queue, stop, options);
  worker.start();
  ASSERT_TRUE(events.wait_for(5));
  EXPECT_EQ(events.names(),
            (std::vector<std::string>{"update:101", "notification:300", "update:102", "update:103",
                                      "notification:301"}));
  std::vector<std::string> targets;
  for (const auto& r : server.requests()) targets.push_back(r.target);
  ASSERT_GE(targets.size(), 4u);
  // The stream is reopened before the gap is read, so nothing falls between the two. The ids asked
  // from are the last ones seen on the first stream: 101 for home, 300 for notifications.
  EXPECT_EQ(targets[1], "/api/v1/streaming/user");
  EXPECT_EQ(targets[2], "/api/v1/timelines/home?limit=40&since_id=101");
  EXPECT_EQ(targets[3], "/api/v1/notifications?limit=40&min_id=300");
  const auto times = server.times();
  EXPECT_LT(times[1] - times[0], 1500ms);  // no wait after a normal end
  stop->set();
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
}

TEST(StreamingWorkerService, FailuresQueueAnErrorAndRetryAfterTheDelay) {
  struct Case {
    std::string name;
    std::function<void(RawConnection&)> fail;
    std::string error_part;
  };
  const std::vector<Case> cases{
      {"server error", [](RawConnection& c) { c.json("{}", 500); }, "HTTP Error 500"},
      {"not an event stream", [](RawConnection& c) { c.json("[]"); },
       "not answer with an event stream"},
      {"not JSON",
       [](RawConnection& c) {
         c.stream_headers();
         c.write("event: update\ndata: {not json\n");
         // Keeps the socket open so the error comes from the bad data and not from the end of the
         // stream; it returns as soon as the worker leaves.
         c.wait_for_close(2s);
       },
       "not JSON"},
      {"hangs past the time-out",
       [](RawConnection& c) {
         c.stream_headers();
         c.write(":thump\n");
         // A heartbeat and then up to 3 s of silence, five times the 600 ms read time-out.
         c.wait_for_close(3s);
       },
       "timed out"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RawServer* self = nullptr;
    RawServer server([&](RawConnection& c) {
      if (c.index() == 0) return test.fail(c);
      hold(c, *self);
    });
    self = &server;
    Events events;
    auto stop = std::make_shared<StopSignal>();
    StreamingWorker worker(account_on(server.url()), events.queue, stop, quick());
    worker.start();
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_EQ(text_field(events.seen[0], "event"), "stream_error");
    EXPECT_NE(text_field(events.seen[0], "data").find(test.error_part), std::string::npos)
        << text_field(events.seen[0], "data");
    ASSERT_TRUE(wait_until([&] { return server.requests().size() >= 2; }));
    const auto times = server.times();
    // 20 ms under the 300 ms retry delay, since the times are taken on the server when a request
    // has been read, not when the worker's wait begins.
    EXPECT_GE(times[1] - times[0], 280ms);
    EXPECT_EQ(server.requests()[1].target, "/api/v1/streaming/user");
    stop->set();
    EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
  }
}

TEST(StreamingWorkerService, BacksOffWhileRefusedAndSaysPausedAndResumedOnce) {
  RawServer* self = nullptr;
  RawServer server([&](RawConnection& c) {
    // Three refusals with a pause limit of 2: the second failure adds stream_paused, the third
    // reports just its error, and the fourth connection, which holds, gives stream_resumed.
    if (c.index() < 3) return c.json("{}", 503);
    hold(c, *self);
  });
  self = &server;
  Events events;
  auto stop = std::make_shared<StopSignal>();
  StreamingOptions options = quick();
  options.retry_delay = 100ms;
  options.pause_after_failures = 2;
  StreamingWorker worker(account_on(server.url()), events.queue, stop, options);
  worker.start();
  ASSERT_TRUE(events.wait_for(5));
  EXPECT_EQ(events.names(),
            (std::vector<std::string>{"stream_error", "stream_error", "stream_paused",
                                      "stream_error", "stream_resumed"}));
  const auto times = server.times();
  ASSERT_EQ(times.size(), 4u);
  // 100, 200, 400 ms: each wait twice the one before.
  EXPECT_GE(times[2] - times[1], 190ms);
  EXPECT_GE(times[3] - times[2], 390ms);
  stop->set();
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
}

TEST(StreamingWorkerService, StopsWithinASecondWhereverItWaits) {
  // Waiting in a read, and waiting to reconnect after a refused connection.
  RawServer* self = nullptr;
  RawServer server([&](RawConnection& c) { hold(c, *self); });
  self = &server;
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    Events events;
    auto stop = std::make_shared<StopSignal>();
    StreamingOptions options = quick();
    // Both waits are far longer than the second allowed, so the stop signal has to be what ends
    // them in time.
    options.read_timeout = 60s;
    options.retry_delay = 10s;
    Account account = account_on(refused ? "http://127.0.0.1:1" : server.url());
    StreamingWorker worker(account, events.queue, stop, options);
    worker.start();
    // Each branch waits for proof of where the worker is: an error event before the retry delay,
    // or a request reaching the server before the read.
    if (refused)
      ASSERT_TRUE(events.wait_for(1));
    else
      ASSERT_TRUE(wait_until([&] { return server.requests().size() >= 1; }));
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    stop->set();
    EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    if (refused) {
      EXPECT_EQ(text_field(events.seen[0], "event"), "stream_error");
    }
  }
}

// The gap is read with ordinary requests, whose own time-out is far longer than a second.
TEST(StreamingWorkerService, StopEndsAGapFillRequestThatNeverAnswers) {
  RawServer* self = nullptr;
  // Set on a connection thread and read by the test, and declared before the server so that it
  // outlives the server's threads.
  std::atomic<bool> asked{false};
  RawServer server([&](RawConnection& c) {
    if (c.request().path() == "/api/v1/timelines/home") {
      asked = true;
      while (!self->done() && !c.wait_for_close(100ms)) {
      }
      return;
    }
    if (c.index() == 0) return c.stream_headers();  // ends at once: reconnect and fill the gap
    hold(c, *self);
  });
  self = &server;
  Events events;
  auto stop = std::make_shared<StopSignal>();
  StreamingOptions options = quick();
  options.read_timeout = 60s;
  // Gives the gap a starting point, as the stream ends before it brings an id of its own.
  options.last_home_id = "500";
  StreamingWorker worker(account_on(server.url()), events.queue, stop, options);
  worker.start();
  ASSERT_TRUE(wait_until([&] { return asked.load(); }));
  std::this_thread::sleep_for(300ms);
  const auto told = std::chrono::steady_clock::now();
  stop->set();
  // Allows 3 s so that a slow stop is caught by the time check below with its real duration.
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - told, 1s);
  // Being stopped is no failure to report.
  events.wait_for(1, 200ms);
  EXPECT_EQ(events.names(), std::vector<std::string>{});
}

TEST(StreamingWorkerService, WakingFromSleepReopensTheStreamAndFillsTheGap) {
  RawServer* self = nullptr;
  RawServer server([&](RawConnection& c) {
    if (c.request().path() == "/api/v1/timelines/home")
      return c.json(R"([{"id":"501","content":"while asleep"}])");
    if (c.request().path() == "/api/v1/notifications") return c.json("[]");
    hold(c, *self);
  });
  self = &server;
  std::atomic<long long> slept{0};
  Events events;
  auto stop = std::make_shared<StopSignal>();
  StreamingOptions options = quick();
  options.read_timeout = 60s;
  options.last_home_id = "500";
  options.last_notification_id = "700";
  // Called by the worker while the test changes the value, hence the atomic. A jump in it, here
  // from 0 to 3,600,000 ms, is what makes the worker drop a stream that is still open.
  options.slept_time = [&] { return std::chrono::milliseconds(slept.load()); };
  StreamingWorker worker(account_on(server.url()), events.queue, stop, options);
  worker.start();
  ASSERT_TRUE(wait_until([&] { return server.requests().size() >= 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.requests().size(), 1u);  // the first open fills no gap
  slept = 3600 * 1000;                      // an hour asleep
  // With a 60 s read time-out, an item arriving within 5 s has to come from the wake and not from
  // a timed-out read.
  ASSERT_TRUE(events.wait_for(1));
  EXPECT_EQ(events.names(), std::vector<std::string>{"update:501"});
  EXPECT_EQ(server.count("/api/v1/streaming/user"), 2u);
  stop->set();
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
}

}  // namespace
}  // namespace ferrow
