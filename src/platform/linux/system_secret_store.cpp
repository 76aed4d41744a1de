#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/paths.hpp"
#include "platform/secret_store.hpp"

namespace ferrow::platform {
namespace {

const SecretSchema* schema() {
  static const SecretSchema value = {"org.ferrow.FerrowSocial.AccountSecret",
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"secret_id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"field", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// The attributes that name one secret. The calls that take them as a table rather than as a
// variable argument list can be forwarded when libsecret is opened on demand.
class Attributes {
 public:
  Attributes(const std::string& id, const std::string& field)
      : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("secret_id"), const_cast<char*>(id.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("field"), const_cast<char*>(field.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// Cancels each call to the keyring that is not answered by its deadline, and every call under
// way when closing stops waiting. One thread for all calls, started at the first one.
class Deadlines {
 public:
  using Clock = std::chrono::steady_clock;
  ~Deadlines() {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // `cancellable` is cancelled after `limit`, or at once after cancel_all().
  std::uint64_t watch(GCancellable* cancellable, std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    if (stopped_) g_cancellable_cancel(cancellable);
    const std::uint64_t id = ++last_id_;
    watched_[id] = {cancellable, Clock::now() + limit, false};
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.notify_all();
    return id;
  }
  // True when the deadline, not the keyring, ended the call.
  bool done(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = watched_.find(id);
    const bool expired = it != watched_.end() && it->second.expired;
    if (it != watched_.end()) watched_.erase(it);
    return expired;
  }
  void cancel_all() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (auto& [id, call] : watched_) g_cancellable_cancel(call.cancellable);
  }

 private:
  struct Watched {
    GCancellable* cancellable;
    Clock::time_point deadline;
    bool expired;
  };
  void run() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
      auto next = Clock::time_point::max();
      const auto now = Clock::now();
      for (auto& [id, call] : watched_) {
        if (call.expired) continue;
        if (call.deadline <= now) {
          call.expired = true;
          g_cancellable_cancel(call.cancellable);
        } else {
          next = std::min(next, call.deadline);
        }
      }
      if (next == Clock::time_point::max())
        changed_.wait(lock);
      else
        changed_.wait_until(lock, next);
    }
  }

  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::map<std::uint64_t, Watched> watched_;
  std::uint64_t last_id_ = 0;
  bool stopped_ = false;
  bool quitting_ = false;
  std::thread thread_;
};

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto seconds = std::max<long long>(1, (limit.count() + 999) / 1000);
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// One call to the keyring with its own deadline.
class Call {
 public:
  Call(Deadlines& deadlines, std::chrono::milliseconds limit)
      : deadlines_(deadlines), limit_(limit), cancellable_(g_cancellable_new()) {
    id_ = deadlines_.watch(cancellable_, limit);
  }
  ~Call() {
    finish();
    g_object_unref(cancellable_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  GCancellable* get() const { return cancellable_; }
  // True when the keyring did not answer in time. Ends the watch.
  bool timed_out() {
    finish();
    return timed_out_;
  }
  // The error of a call that failed, in the keyring's words or, when it did not answer, ours.
  std::string message(GError* error) {
    const bool late =
        timed_out() || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT));
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    if (late) return "The keyring did not answer within " + seconds_text(limit_) + ".";
    return "Secret Service: " + text;
  }

 private:
  void finish() {
    if (finished_) return;
    finished_ = true;
    timed_out_ = deadlines_.done(id_);
  }
  Deadlines& deadlines_;
  std::chrono::milliseconds limit_;
  GCancellable* cancellable_;
  std::uint64_t id_ = 0;
  bool finished_ = false;
  bool timed_out_ = false;
};

// A keyring without an open default collection would ask for a password at every write, or
// fail where no prompt can be shown: it counts as locked, and new secrets go to the file.
// Reads still ask it, since a secret it holds is worth the unlock prompt. Throws when the keyring
// did not answer in time.
bool default_collection_open(Deadlines& deadlines, std::chrono::milliseconds limit) {
  Call call(deadlines, limit);
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, call.get(), &error);
  if (!service) {
    if (call.timed_out()) throw std::runtime_error(call.message(error));
    if (error) g_error_free(error);
    return false;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.get(), &error);
  bool open = false;
  if (collection) {
    open = !secret_collection_get_locked(collection);
    g_object_unref(collection);
  }
  g_object_unref(service);
  if (!collection &&
      (call.timed_out() || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))))
    throw std::runtime_error(call.message(error));
  if (error) g_error_free(error);
  return open;
}

// Every call is bounded: a keyring that does not answer in time (a daemon that hangs, an unlock
// prompt left open) fails that call, and from then on the store refuses at once, so what the
// program would store goes to the private file instead of waiting again.
class LibsecretStore final : public SecretStore {
 public:
  LibsecretStore(std::shared_ptr<Deadlines> deadlines, KeyringLimits limits)
      : deadlines_(std::move(deadlines)), limits_(limits) {}

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    refuse_when_unanswered();
    // Once the locked keyring refused a read, the next ones are refused at once while it stays
    // locked: each would bring up its unlock prompt again.
    if (refused_locked_ && !collection_open()) throw std::runtime_error(LOCKED);
    refused_locked_ = false;
    Call call(*deadlines_, limits_.read);
    GError* error = nullptr;
    gchar* value =
        secret_password_lookupv_sync(schema(), Attributes(id, field).get(), call.get(), &error);
    if (error) {
      if (call.timed_out() || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) || stopped_)
        fail(call.message(error));
      // Any other refusal (a dismissed unlock prompt): nothing could be read.
      g_error_free(error);
      return nothing_unless_locked();
    }
    if (!value) return nothing_unless_locked();
    std::string out(value);
    secret_password_free(value);
    return out;
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    if (!collection_open()) throw std::runtime_error("Secret Service: the keyring is locked");
    Call call(*deadlines_, limits_.write);
    GError* error = nullptr;
    std::string label = "FerrowSocial account secret (" + field + ")";
    gboolean ok = secret_password_storev_sync(schema(), Attributes(id, field).get(),
                                              SECRET_COLLECTION_DEFAULT, label.c_str(),
                                              value.c_str(), call.get(), &error);
    if (!ok || error) fail(call.message(error));
  }

  // A locked keyring is not asked to remove: it might prompt for its password, and the layered
  // store keeps the removal until it opens.
  void remove(const std::string& id, const std::string& field) override {
    if (!collection_open()) throw std::runtime_error("Secret Service: the keyring is locked");
    Call call(*deadlines_, limits_.write);
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), Attributes(id, field).get(), call.get(), &error);
    if (error) fail(call.message(error));
  }

  std::string name() const override { return "Secret Service"; }
  std::string refusal() const override {
    std::lock_guard lock(mutex_);
    if (!unanswered_.empty()) return unanswered_.substr(0, unanswered_.find_last_not_of('.') + 1);
    return locked_ ? "The keyring is locked" : "";
  }
  bool accepts_new_secrets() const override {
    try {
      return collection_open();
    } catch (const std::exception&) {
      return false;
    }
  }
  // Every call under way and every later one ends at once with an error.
  void stop_waiting() override {
    stopped_ = true;
    deadlines_->cancel_all();
  }

 private:
  static constexpr const char* LOCKED = "The keyring is locked";

  // No answer from a locked keyring (its unlock prompt dismissed) says nothing of what it holds:
  // the read is refused rather than taken for a secret it does not have.
  std::optional<std::string> nothing_unless_locked() {
    if (collection_open()) return std::nullopt;
    refused_locked_ = true;
    throw std::runtime_error(LOCKED);
  }

  bool collection_open() const {
    refuse_when_unanswered();
    try {
      const bool open = default_collection_open(*deadlines_, limits_.write);
      std::lock_guard lock(mutex_);
      locked_ = !open;
      return open;
    } catch (const std::runtime_error& late) {
      fail(late.what());
    }
  }
  void refuse_when_unanswered() const {
    std::lock_guard lock(mutex_);
    if (!unanswered_.empty()) throw std::runtime_error(unanswered_);
  }
  // A call the keyring left unanswered: later ones are refused at once with the same words.
  [[noreturn]] void fail(const std::string& message) const {
    {
      std::lock_guard lock(mutex_);
      const bool late = message.rfind("The keyring did not answer", 0) == 0;
      if (late && unanswered_.empty()) unanswered_ = message;
    }
    throw std::runtime_error(message);
  }

  std::shared_ptr<Deadlines> deadlines_;
  const KeyringLimits limits_;
  std::atomic<bool> stopped_ = false;
  std::atomic<bool> refused_locked_ = false;
  mutable std::mutex mutex_;
  mutable std::string unanswered_;  // guarded by mutex_
  mutable bool locked_ = false;     // guarded by mutex_: as the last write found it
};

// Without a session bus, libsecret would try to start one through X11 autolaunch; only ask it
// when a bus is there to answer.
bool session_bus_present() {
  if (auto address = environment_variable("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
    return true;
  auto runtime = environment_variable("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && std::filesystem::exists(std::filesystem::path(*runtime) / "bus", ec);
}

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store(KeyringLimits limits) {
  if (!session_bus_present()) return nullptr;
  auto deadlines = std::make_shared<Deadlines>();
  {
    Call call(*deadlines, limits.write);
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, call.get(), &error);
    if (!service) {
      if (error) g_error_free(error);
      return nullptr;
    }
    // Getting the proxy succeeds even when nothing owns the name; ask it for its collections to
    // learn whether a daemon really answers.
    bool answers = secret_service_load_collections_sync(service, call.get(), &error);
    if (error) g_error_free(error);
    g_object_unref(service);
    if (!answers) return nullptr;
  }
  return std::make_unique<LibsecretStore>(std::move(deadlines), limits);
}

}  // namespace ferrow::platform
