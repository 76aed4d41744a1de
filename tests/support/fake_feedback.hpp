#pragma once
// Speech and sounds kept for the test to read, safe to call from a worker; given a log, each is
// also written there in order: "speak TEXT", "sound EVENT".

#include <mutex>
#include <string>
#include <vector>

#include "output/feedback.hpp"

namespace ferrow::testing {

struct FakeFeedback : Feedback {
  FakeFeedback() = default;
  explicit FakeFeedback(std::vector<std::string>& log) : log_(&log) {}

  void speak(const std::string& text) override {
    std::lock_guard lock(mutex);
    spoken.push_back(text);
    if (log_) log_->push_back("speak " + text);
  }
  void play_sound_event(const std::string& event) override {
    std::lock_guard lock(mutex);
    sounds.push_back(event);
    if (log_) log_->push_back("sound " + event);
  }

  std::mutex mutex;  // guards spoken and sounds
  std::vector<std::string> spoken, sounds;

 private:
  std::vector<std::string>* log_ = nullptr;
};

}  // namespace ferrow::testing
