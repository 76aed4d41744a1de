/*
 * Drives a real BackgroundQueue thread and checks run order, cancelling, the limit on waiting
 * jobs, and where jobs are destroyed. Jobs report into a shared Journal, which the test thread
 * reads under its mutex once the queue is idle or enough entries have arrived. Where a test needs
 * jobs to pile up, a first job blocks on a shared future until the test sets the promise.
 */
#include "base/background_queue.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ferrow {
namespace {
using std::chrono::milliseconds;
using Clock = BackgroundQueue::Clock;

// Notes where a job ran or was destroyed, so the thread of each can be checked.
struct Journal {
  // Guards both lists, which the queue's thread fills while the test thread may be reading.
  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<std::thread::id> destroyed_on;
  void add(const std::string& name) {
    std::lock_guard lock(mutex);
    ran.push_back(name);
  }
};

// Records the thread that runs its destructor. Jobs hold it through a shared_ptr, so copies of a
// job share one Witness and it reports once, when the last copy goes.
struct Witness {
  explicit Witness(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
  Witness(const Witness&) = delete;
  ~Witness() {
    std::lock_guard lock(journal->mutex);
    journal->destroyed_on.push_back(std::this_thread::get_id());
  }
  std::shared_ptr<Journal> journal;
};

TEST(BackgroundQueue, RunsByDueTimeThenInOrderAndSurvivesAThrowingJob) {
  auto journal = std::make_shared<Journal>();
  BackgroundQueue queue;
  const auto later = Clock::now() + milliseconds(60);
  queue.push([journal] { journal->add("late"); }, later);
  queue.push([journal] { journal->add("first"); });
  queue.push([] { throw std::runtime_error("bad job"); });
  queue.push([journal] { journal->add("second"); });
  // Due with "late", 60 ms away, so it should still be waiting when the cancel comes.
  const auto cancelled = queue.push([journal] { journal->add("cancelled"); }, later);
  queue.cancel(cancelled);
  queue.cancel(999);  // unknown: ignored
  std::this_thread::sleep_for(milliseconds(80));
  ASSERT_TRUE(queue.wait_until_idle(std::chrono::seconds(10)));
  std::lock_guard lock(journal->mutex);
  EXPECT_EQ(journal->ran, (std::vector<std::string>{"first", "second", "late"}));
}

TEST(BackgroundQueue, AFullQueueDropsTheOldestWaitingJob) {
  auto journal = std::make_shared<Journal>();
  BackgroundQueue queue(2);
  std::promise<void> go;
  auto released = go.get_future().share();
  queue.push([released] { released.wait(); });  // holds the thread; no longer waiting
  // While the thread is held with room for two, c pushes out a and d pushes out b.
  for (const char* name : {"a", "b", "c", "d"}) queue.push([journal, name] { journal->add(name); });
  go.set_value();
  ASSERT_TRUE(queue.wait_until_idle(std::chrono::seconds(10)));
  std::lock_guard lock(journal->mutex);
  EXPECT_EQ(journal->ran, (std::vector<std::string>{"c", "d"}));
}

// What a job holds may belong to the background thread: it goes there, whether the job ran,
// was cancelled, pushed out of a full queue or still waited when the queue was destroyed.
TEST(BackgroundQueue, EveryJobIsDestroyedOnTheBackgroundThread) {
  auto journal = std::make_shared<Journal>();
  std::thread::id worker;
  {
    BackgroundQueue queue(3);
    std::promise<void> go;
    auto released = go.get_future().share();
    std::promise<std::thread::id> started;
    queue.push([&started, released] {
      started.set_value(std::this_thread::get_id());
      released.wait();
    });
    // Returns only once the blocking job is running, so the jobs pushed next have to wait.
    worker = started.get_future().get();
    auto hold = [&] { return std::make_shared<Witness>(journal); };
    queue.push([w = hold()] {});
    const auto cancelled = queue.push([w = hold()] {}, Clock::now() + std::chrono::hours(1));
    queue.cancel(cancelled);
    // Not counting the cancelled job, five now compete for three places, so at least two are
    // pushed out.
    for (int i = 0; i < 4; ++i) queue.push([w = hold()] {}, Clock::now() + std::chrono::hours(1));
    go.set_value();
  }
  // Polls, so the test doesn't depend on the queue's destructor having waited for the last job to
  // be destroyed.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    {
      std::lock_guard lock(journal->mutex);
      // One immediate job, one cancelled and four from the loop make six.
      if (journal->destroyed_on.size() == 6) break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  std::lock_guard lock(journal->mutex);
  ASSERT_EQ(journal->destroyed_on.size(), 6u);
  for (const auto& id : journal->destroyed_on) EXPECT_TRUE(id == worker);
}

}  // namespace
}  // namespace ferrow
