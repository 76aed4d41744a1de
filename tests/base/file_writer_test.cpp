/*
 * Checks the queue behind FileWriter: which jobs run, what a failure reports, and that the last
 * write to a file is not lost. The tests hand work to run or write, then call flush, or let the
 * destructor do it, before they look at the outcome.
 */
#include "base/file_writer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "base/files.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

// Holds the writer thread inside a job until released, so a test can queue behind it.
struct Gate {
  std::promise<void> entered, released;
  std::shared_future<void> release = released.get_future().share();
  std::function<void()> job() {
    // The job can run once per gate, as a promise set twice throws. It holds the gate by pointer,
    // so the gate must outlive it.
    return [this] {
      entered.set_value();
      release.wait();
    };
  }
};

TEST(FileWriter, ALaterSnapshotReplacesAWaitingOneAndKeysKeepTheirOrder) {
  std::vector<std::string> ran;
  std::mutex ran_mutex;
  auto record = [&](std::string what) {
    return [&, what] {
      std::lock_guard lock(ran_mutex);
      ran.push_back(what);
    };
  };
  FileWriter writer;
  Gate gate;
  writer.run("gate", gate.job());
  // From here the writer is busy, so the four jobs below all wait together.
  gate.entered.get_future().wait();
  writer.run("settings", record("settings 1"));
  writer.run("accounts", record("accounts 1"));
  writer.run("settings", record("settings 2"));
  writer.run("settings", record("settings 3"));
  gate.released.set_value();
  EXPECT_TRUE(writer.flush().empty());
  // The last settings job took the place of the first, ahead of accounts; settings 1 and 2 never
  // ran.
  EXPECT_EQ(ran, (std::vector<std::string>{"settings 3", "accounts 1"}));
}

TEST(FileWriter, AFailingFileIsReportedOnceUntilAWriteSucceedsAgain) {
  std::vector<std::string> reports;
  FileWriter writer([&](const std::string& key, const std::string& error) {
    reports.push_back(key + ": " + error);
  });
  auto fail = [] { throw std::runtime_error("disk full"); };
  writer.run("settings", fail);
  writer.flush();
  writer.run("settings", fail);
  // flush gives the error again, though the callback has heard it just once.
  EXPECT_EQ(writer.flush(), std::vector<std::string>{"disk full"});
  EXPECT_EQ(reports, std::vector<std::string>{"settings: disk full"});
  writer.run("settings", [] {});
  EXPECT_TRUE(writer.flush().empty());
  writer.run("settings", fail);
  writer.flush();
  EXPECT_EQ(reports.size(), 2u);
}

TEST(FileWriter, WritesFromManyThreadsLandWholeAndTheDestructorFlushes) {
  testing::TempDir temp;
  {
    FileWriter writer;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i <= 50; ++i)
          writer.write(temp / ("f" + std::to_string(t)),
                       "thread " + std::to_string(t) + " write " + std::to_string(i));
      });
    // Joined inside the block, so each thread's write 50 is handed over before the writer goes.
    for (auto& thread : threads) thread.join();
  }
  for (int t = 0; t < 6; ++t)
    EXPECT_EQ(read_file(temp / ("f" + std::to_string(t))),
              "thread " + std::to_string(t) + " write 50");
}

}  // namespace
}  // namespace ferrow
