#pragma once
// One background thread that does the program's file writes, so the GUI thread only hands over
// a snapshot. Each file (or any other key) keeps at most one write waiting: a newer snapshot
// replaces one that has not started, so a burst of saves costs one write and the latest state
// wins. Waiting writes run in the order their keys were first queued.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ferrow {

class FileWriter {
 public:
  // Called on the writer thread, once when a key's write fails after the last one succeeded
  // (a save that keeps failing is reported once, not at every retry).
  using FailureHandler = std::function<void(const std::string& key, const std::string& error)>;

  explicit FileWriter(FailureHandler on_failure = {});
  // Flushes, then stops the thread.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Queues `job` under `key`, replacing a job of that key that has not started. A job fails by
  // throwing. Safe from any thread, including from a job.
  void run(const std::string& key, std::function<void()> job);
  // Queues an atomic replacement of `file` (see write_file_atomically).
  void write(const std::filesystem::path& file, std::string bytes, bool owner_only = false);

  // Waits until everything queued before the call has run. Returns the errors of the keys whose
  // latest write failed (reported or not). Not from a job.
  std::vector<std::string> flush();

 private:
  void start_locked();
  void loop();

  FailureHandler on_failure_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> order_;
  std::map<std::string, std::function<void()>> waiting_;
  std::map<std::string, std::string> failing_;  // key -> error of its latest write
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ferrow
