/*
 * Drives the speech queue with a fake service that notes the texts it gets and the threads it runs
 * on. The factory, the fake's say and its destructor add to one shared Record under its mutex. The
 * test speaks, waits for idle, drops the output and reads the Record only after the service has
 * been closed or the deadline has passed.
 */
#include "platform/queued_speech.hpp"

#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ferrow::platform {
namespace {

// Shared between the test and the fake, because the background thread may still write here after
// the output is gone.
struct Record {
  std::mutex mutex;
  std::vector<std::string> said;
  std::vector<std::thread::id> threads;  // opened on, said on, closed on
  int opened = 0;
};

struct FakeService : SpeechService {
  explicit FakeService(std::shared_ptr<Record> r) : record(std::move(r)) {}
  ~FakeService() override {
    std::lock_guard lock(record->mutex);
    record->threads.push_back(std::this_thread::get_id());
  }
  void say(const std::string& text) override {
    std::lock_guard lock(record->mutex);
    record->said.push_back(text);
    record->threads.push_back(std::this_thread::get_id());
  }
  std::shared_ptr<Record> record;
};

// The service is opened by the first text, hears every text in order and is closed when the
// output goes, always on the one background thread.
TEST(QueuedSpeech, OneServiceOnOneBackgroundThreadSaysTextsInOrder) {
  auto record = std::make_shared<Record>();
  {
    auto output = make_queued_speech_output([record] {
      // This lock is still held while the FakeService is built, so its constructor must not take
      // the mutex.
      std::lock_guard lock(record->mutex);
      ++record->opened;
      record->threads.push_back(std::this_thread::get_id());
      return std::make_unique<FakeService>(record);
    });
    output->speak("one");
    output->speak("two \xff");  // invalid UTF-8 is cleaned before it is queued
    ASSERT_TRUE(output->wait_until_idle(std::chrono::seconds(10)));
    // Spoken after the queue ran dry: the single opening counted below shows that idling does not
    // close the service.
    output->speak("three");
    ASSERT_TRUE(output->wait_until_idle(std::chrono::seconds(10)));
  }
  // The output may be gone before its thread has closed the service, so the fifth entry is waited
  // for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // Released before the sleep, or the fake's destructor could not add its entry.
      std::lock_guard lock(record->mutex);
      if (record->threads.size() == 5) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard lock(record->mutex);
  EXPECT_EQ(record->opened, 1);
  ASSERT_EQ(record->said.size(), 3u);
  EXPECT_EQ(record->said[0], "one");
  // Only the start is compared, which leaves open what replaces the bad byte.
  EXPECT_EQ(record->said[1].rfind("two", 0), 0u);
  EXPECT_EQ(record->said[1].find('\xff'), std::string::npos);
  EXPECT_EQ(record->said[2], "three");
  ASSERT_EQ(record->threads.size(), 5u) << "opened, three texts, closed";
  for (const auto& id : record->threads) EXPECT_TRUE(id == record->threads.front());
  EXPECT_TRUE(record->threads.front() != std::this_thread::get_id());
}

}  // namespace
}  // namespace ferrow::platform
