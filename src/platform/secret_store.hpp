#pragma once
// Account secrets are kept out of accounts.json in a per-user protected store. Each secret is
// addressed by the account's secret id (a random id stored beside the account) and a field name.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ferrow::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<std::string> load(const std::string& secret_id, const std::string& field) = 0;
  // Throws std::runtime_error when the secret cannot be stored.
  virtual void store(const std::string& secret_id, const std::string& field,
                     const std::string& value) = 0;
  virtual void remove(const std::string& secret_id, const std::string& field) = 0;
  // A short name for messages and tests ("Secret Service", "file").
  virtual std::string name() const = 0;
};

// A JSON file readable and writable only by the user (mode 0600), rewritten atomically.
std::unique_ptr<SecretStore> make_file_secret_store(std::filesystem::path file);

// The desktop's Secret Service (libsecret) when one answers, else nullptr.
std::unique_ptr<SecretStore> make_system_secret_store();

// The system store when available, with `fallback_file` used when it is not or when a write to
// it fails; reads look in both, so secrets written by either survive a change of backend.
std::unique_ptr<SecretStore> make_secret_store(std::filesystem::path fallback_file);

}  // namespace ferrow::platform
