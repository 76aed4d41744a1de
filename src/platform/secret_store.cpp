#include "platform/secret_store.hpp"

#include <mutex>
#include <stdexcept>

#include "base/files.hpp"
#include "base/json.hpp"

namespace ferrow::platform {
namespace {

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    std::lock_guard lock(mutex_);
    const Json all = read();
    const Json& value = member(all, id);
    if (!member(value, field).is_string()) return std::nullopt;
    return text_field(value, field);
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    std::lock_guard lock(mutex_);
    Json all = read();
    ensure_member(all, id, Json::object())[field] = value;
    write_file_atomically(file_, dump_data_file(all), /*owner_only=*/true);
  }

  void remove(const std::string& id, const std::string& field) override {
    std::lock_guard lock(mutex_);
    Json all = read();
    auto it = all.find(id);
    if (it == all.end() || !it->is_object() || !it->contains(field)) return;
    it->erase(field);
    if (it->empty()) all.erase(it);
    write_file_atomically(file_, dump_data_file(all), /*owner_only=*/true);
  }

  std::string name() const override { return "file"; }

 private:
  Json read() const {
    auto bytes = read_file(file_);
    if (!bytes) return Json::object();
    auto parsed = parse_json(*bytes);
    return parsed && parsed->is_object() ? *parsed : Json::object();
  }

  std::filesystem::path file_;
  std::mutex mutex_;
};

class LayeredSecretStore final : public SecretStore {
 public:
  LayeredSecretStore(std::unique_ptr<SecretStore> system, std::unique_ptr<SecretStore> file)
      : system_(std::move(system)), file_(std::move(file)) {}

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    if (system_) {
      if (auto value = system_->load(id, field)) return value;
    }
    return file_->load(id, field);
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    if (system_) {
      try {
        system_->store(id, field, value);
        // The file must not keep an older copy once the protected store holds the secret.
        file_->remove(id, field);
        return;
      } catch (const std::exception&) {
        // A keyring that refuses the write (locked, gone) leaves the file as the only place.
      }
    }
    file_->store(id, field, value);
  }

  void remove(const std::string& id, const std::string& field) override {
    if (system_) system_->remove(id, field);
    file_->remove(id, field);
  }

  std::string name() const override { return system_ ? system_->name() : file_->name(); }

 private:
  std::unique_ptr<SecretStore> system_;
  std::unique_ptr<SecretStore> file_;
};

}  // namespace

std::unique_ptr<SecretStore> make_file_secret_store(std::filesystem::path file) {
  return std::make_unique<FileSecretStore>(std::move(file));
}

std::unique_ptr<SecretStore> make_secret_store(std::filesystem::path fallback_file) {
  return std::make_unique<LayeredSecretStore>(make_system_secret_store(),
                                              make_file_secret_store(std::move(fallback_file)));
}

}  // namespace ferrow::platform
