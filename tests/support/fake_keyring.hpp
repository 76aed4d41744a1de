#pragma once
// A keyring in memory that outlives the stores made over it, as the desktop's does between two
// runs. A test locks it (reads still answer unless it says otherwise, writes and removals are
// refused), lets it take only a few more writes, makes its writes hang until the store stops
// waiting for it, or makes it a keyring that no longer answers (every call fails as the system
// store's limit ends it).

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/secret_store.hpp"

namespace ferrow::testing {

struct KeyringContents {
  std::optional<std::string> get(const std::string& id, const std::string& field) {
    std::lock_guard lock(mutex);
    auto it = secrets.find({id, field});
    if (it == secrets.end()) return std::nullopt;
    return it->second;
  }
  void set_locked(bool value) {
    std::lock_guard lock(mutex);
    locked = value;
  }
  void set_writes_left(int value) {
    std::lock_guard lock(mutex);
    writes_left = value;
  }
  void set_hanging(bool value) {
    {
      std::lock_guard lock(mutex);
      hanging = value;
    }
    changed.notify_all();
  }
  void set_unanswering(bool value) {
    std::lock_guard lock(mutex);
    unanswering = value;
  }
  bool writing() {
    std::lock_guard lock(mutex);
    return waiting_writes > 0;
  }

  std::mutex mutex;  // guards everything below
  std::condition_variable changed;
  std::map<std::pair<std::string, std::string>, std::string> secrets;
  bool locked = false;
  int writes_left = -1;  // below zero: no end
  bool hanging = false;
  bool unanswering = false;
  bool reads_refused_while_locked = false;  // as the system store does once its prompt is dismissed
  int waiting_writes = 0;
};

class FakeKeyring final : public platform::SecretStore {
 public:
  explicit FakeKeyring(std::shared_ptr<KeyringContents> contents)
      : contents_(std::move(contents)) {}

  static constexpr const char* UNANSWERED = "The keyring did not answer within 1 second.";

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    {
      std::lock_guard lock(contents_->mutex);
      if (contents_->unanswering) throw std::runtime_error(UNANSWERED);
      if (contents_->locked && contents_->reads_refused_while_locked)
        throw std::runtime_error("The keyring is locked");
    }
    return contents_->get(id, field);
  }
  void store(const std::string& id, const std::string& field, const std::string& value) override {
    std::unique_lock lock(contents_->mutex);
    refuse_when_closed(lock);
    if (contents_->writes_left == 0) throw std::runtime_error("fake keyring: refused");
    if (contents_->writes_left > 0) --contents_->writes_left;
    contents_->secrets[{id, field}] = value;
  }
  void remove(const std::string& id, const std::string& field) override {
    std::unique_lock lock(contents_->mutex);
    refuse_when_closed(lock);
    contents_->secrets.erase({id, field});
  }
  std::string name() const override { return "fake keyring"; }
  bool accepts_new_secrets() const override {
    std::lock_guard lock(contents_->mutex);
    return !contents_->locked && !contents_->unanswering;
  }
  std::string refusal() const override {
    std::lock_guard lock(contents_->mutex);
    if (contents_->unanswering) return "The keyring did not answer within 1 second";
    return contents_->locked ? "The keyring is locked" : "";
  }
  void stop_waiting() override {
    {
      std::lock_guard lock(contents_->mutex);
      stopped_ = true;
    }
    contents_->changed.notify_all();
  }

 private:
  void refuse_when_closed(std::unique_lock<std::mutex>& lock) {
    ++contents_->waiting_writes;
    contents_->changed.wait(lock, [this] { return !contents_->hanging || stopped_; });
    --contents_->waiting_writes;
    if (stopped_) throw std::runtime_error("fake keyring: given up");
    if (contents_->unanswering) throw std::runtime_error(UNANSWERED);
    if (contents_->locked) throw std::runtime_error("fake keyring: locked");
  }

  std::shared_ptr<KeyringContents> contents_;
  bool stopped_ = false;  // guarded by contents_->mutex
};

}  // namespace ferrow::testing
