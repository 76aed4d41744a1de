#include "model/secret_opening.hpp"

#include <condition_variable>
#include <mutex>

#include "base/workers.hpp"

namespace ferrow {
namespace {

// Shared with the worker, which may still be opening when the store is gone.
struct Opening {
  enum class Step { waiting, opening, open };

  platform::SecretStore& store() {
    std::unique_lock lock(mutex);
    if (step == Step::waiting) {
      step = Step::opening;
      lock.unlock();
      open_now();
      lock.lock();
    }
    opened.wait(lock, [this] { return step == Step::open; });
    return *result;
  }

  void open_now() {
    std::unique_ptr<platform::SecretStore> made = open();
    {
      std::lock_guard lock(mutex);
      result = std::move(made);
      open = nullptr;
      step = Step::open;
    }
    opened.notify_all();
  }

  bool claim() {
    std::lock_guard lock(mutex);
    if (step != Step::waiting) return false;
    step = Step::opening;
    return true;
  }

  std::function<std::unique_ptr<platform::SecretStore>()> open;
  std::mutex mutex;
  std::condition_variable opened;
  Step step = Step::waiting;
  std::unique_ptr<platform::SecretStore> result;
};

class OpeningSecretStore final : public platform::SecretStore {
 public:
  explicit OpeningSecretStore(std::shared_ptr<Opening> opening) : opening_(std::move(opening)) {}

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    return opened().load(id, field);
  }
  void store(const std::string& id, const std::string& field, const std::string& value) override {
    opened().store(id, field, value);
  }
  void remove(const std::string& id, const std::string& field) override {
    opened().remove(id, field);
  }
  void store_all(const std::vector<platform::SecretEntry>& entries) override {
    opened().store_all(entries);
  }
  void remove_all(const std::vector<platform::SecretEntry>& entries) override {
    opened().remove_all(entries);
  }
  void move_file(const std::filesystem::path& file) override { opened().move_file(file); }
  std::string name() const override { return opened().name(); }
  bool damaged() const override { return opened().damaged(); }
  std::filesystem::path damaged_copy() const override { return opened().damaged_copy(); }
  bool uses_private_file() const override { return opened().uses_private_file(); }
  bool keeps_new_secrets_in_file() const override { return opened().keeps_new_secrets_in_file(); }
  bool accepts_new_secrets() const override { return opened().accepts_new_secrets(); }

 private:
  platform::SecretStore& opened() const { return opening_->store(); }

  std::shared_ptr<Opening> opening_;
};

}  // namespace

std::unique_ptr<platform::SecretStore> open_secret_store_in_background(
    std::function<std::unique_ptr<platform::SecretStore>()> open) {
  auto opening = std::make_shared<Opening>();
  opening->open = std::move(open);
  start_worker([opening] {
    if (opening->claim()) opening->open_now();
  });
  return std::make_unique<OpeningSecretStore>(std::move(opening));
}

}  // namespace ferrow
