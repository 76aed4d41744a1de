#include "model/secret_opening.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "base/workers.hpp"

namespace ferrow {
namespace {

// Shared with the worker, which may still be opening when the store is gone.
struct Opening {
  enum class Step { waiting, opening, open };

  // The store once open (null when there is none); null at once after give_up().
  platform::SecretStore* store() {
    std::unique_lock lock(mutex);
    if (step == Step::waiting && !given_up) {
      step = Step::opening;
      lock.unlock();
      open_now();
      lock.lock();
    }
    opened.wait(lock, [this] { return step == Step::open || given_up; });
    return step == Step::open ? result.get() : nullptr;
  }

  void open_now() {
    std::unique_ptr<platform::SecretStore> made = open();
    bool stop = false;
    {
      std::lock_guard lock(mutex);
      result = std::move(made);
      open = nullptr;
      step = Step::open;
      stop = given_up && result;
    }
    if (stop) result->stop_waiting();
    opened.notify_all();
  }

  bool claim() {
    std::lock_guard lock(mutex);
    if (step != Step::waiting) return false;
    step = Step::opening;
    return true;
  }

  // From now on nothing waits for the opening, and an open store stops waiting for its keyring.
  void give_up() {
    platform::SecretStore* now_open = nullptr;
    {
      std::lock_guard lock(mutex);
      given_up = true;
      if (step == Step::open) now_open = result.get();
    }
    opened.notify_all();
    if (now_open) now_open->stop_waiting();
  }

  // The store if it is open already; never waits.
  platform::SecretStore* open_store() {
    std::lock_guard lock(mutex);
    return step == Step::open ? result.get() : nullptr;
  }

  bool step_is_open() {
    std::lock_guard lock(mutex);
    return step == Step::open;
  }

  std::function<std::unique_ptr<platform::SecretStore>()> open;
  std::mutex mutex;
  std::condition_variable opened;
  Step step = Step::waiting;
  bool given_up = false;
  std::unique_ptr<platform::SecretStore> result;
};

// Stands for the system store until it is open, and for "no keyring" when it found none.
class OpeningSystemStore final : public platform::SecretStore {
 public:
  explicit OpeningSystemStore(std::shared_ptr<Opening> opening) : opening_(std::move(opening)) {}

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    platform::SecretStore* store = opening_->store();
    return store ? store->load(id, field) : std::nullopt;
  }
  void store(const std::string& id, const std::string& field, const std::string& value) override {
    platform::SecretStore* store = opening_->store();
    if (!store) throw std::runtime_error("No keyring is available.");
    store->store(id, field, value);
  }
  void remove(const std::string& id, const std::string& field) override {
    platform::SecretStore* store = opening_->store();
    if (store) return store->remove(id, field);
    // Given up before it opened, the keyring may still hold the secret.
    if (!opening_->step_is_open()) throw std::runtime_error("The keyring was not opened.");
  }
  std::string name() const override {
    platform::SecretStore* store = opening_->store();
    return store ? store->name() : "file";
  }
  bool accepts_new_secrets() const override {
    platform::SecretStore* store = opening_->store();
    return store && store->accepts_new_secrets();
  }
  std::string refusal() const override {
    platform::SecretStore* store = opening_->open_store();
    return store ? store->refusal() : std::string();
  }
  void stop_waiting() override { opening_->give_up(); }

 private:
  std::shared_ptr<Opening> opening_;
};

}  // namespace

std::unique_ptr<platform::SecretStore> open_secret_store_in_background(
    std::function<std::unique_ptr<platform::SecretStore>()> open_system,
    std::filesystem::path file) {
  auto opening = std::make_shared<Opening>();
  opening->open = std::move(open_system);
  start_worker([opening] {
    if (opening->claim()) opening->open_now();
  });
  return platform::make_layered_secret_store(std::make_unique<OpeningSystemStore>(opening),
                                             std::move(file));
}

}  // namespace ferrow
