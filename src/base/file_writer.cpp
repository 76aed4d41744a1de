/*
 * Moves saves onto one thread: run stores a job under its key and queues that key once, and loop
 * takes keys from the front and runs their jobs with the mutex released. The queue and the job map
 * hold the same keys between locked sections, while busy_ stands for the job already taken out.
 */
#include "base/file_writer.hpp"

#include <exception>

#include "base/files.hpp"

namespace ferrow {

FileWriter::FileWriter(FailureHandler on_failure) : on_failure_(std::move(on_failure)) {}

FileWriter::~FileWriter() {
  flush();
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the thread cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The caller holds mutex_, so two first writes cannot both start a thread.
void FileWriter::start_locked() {
  // Started on first use: a writer that never writes (a test, an unused mirror) costs no thread.
  if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
}

void FileWriter::run(const std::string& key, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    auto [it, added] = waiting_.insert_or_assign(key, std::move(job));
    (void)it;
    // A replaced job keeps its key's place: queueing A, B, A runs the newer A, then B.
    if (added) order_.push_back(key);
    start_locked();
  }
  wake_.notify_one();
}

void FileWriter::write(const std::filesystem::path& file, std::string bytes, bool owner_only) {
  run(file.string(), [file, bytes = std::move(bytes), owner_only] {
    write_file_atomically(file, bytes, owner_only);
  });
}

std::vector<std::string> FileWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return order_.empty() && !busy_; });
  std::vector<std::string> errors;
  // Errors stay listed until a later write of the same key succeeds.
  for (const auto& [key, error] : failing_) errors.push_back(error);
  return errors;
}

void FileWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
    if (order_.empty()) return;  // stopping, nothing left
    std::string key = std::move(order_.front());
    order_.pop_front();
    std::function<void()> job = std::move(waiting_[key]);
    waiting_.erase(key);
    busy_ = true;
    lock.unlock();

    std::string error;
    bool failed = false;
    try {
      job();
    } catch (const std::exception& e) {
      failed = true;
      error = e.what();
    } catch (...) {
      failed = true;
      error = "Could not save " + key + ".";
    }
    job = nullptr;  // whatever the job holds goes before the writer says it is idle

    lock.lock();
    bool report = false;
    if (failed) {
      report = !failing_.count(key);
      failing_[key] = error;
    } else {
      failing_.erase(key);
    }
    if (report && on_failure_) {
      // Unlocked so the handler may queue another write; busy_ is still set, so flush also waits
      // for the report and must not be called from it.
      lock.unlock();
      try {
        on_failure_(key, error);
      } catch (...) {
        // The report is best effort; the next write goes on regardless.
      }
      lock.lock();
    }
    busy_ = false;
    if (order_.empty()) idle_.notify_all();
  }
}

}  // namespace ferrow
