#pragma once
// Account secrets are kept out of accounts.json in a per-user protected store. Each secret is
// addressed by the account's secret id (a random id stored beside the account) and a field name.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferrow::platform {

struct SecretEntry {
  std::string secret_id;
  std::string field;
  std::string value;  // ignored by remove_all
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<std::string> load(const std::string& secret_id,
                                          const std::string& field) = 0;
  // Throws std::runtime_error when the secret cannot be stored.
  virtual void store(const std::string& secret_id, const std::string& field,
                     const std::string& value) = 0;
  // Throws std::runtime_error when a secret it may hold cannot be removed (a locked keyring).
  virtual void remove(const std::string& secret_id, const std::string& field) = 0;
  // Many secrets at once; a file-backed store writes its file once for all of them.
  virtual void store_all(const std::vector<SecretEntry>& entries) {
    for (const auto& entry : entries) store(entry.secret_id, entry.field, entry.value);
  }
  virtual void remove_all(const std::vector<SecretEntry>& entries) {
    for (const auto& entry : entries) remove(entry.secret_id, entry.field);
  }
  // The private file now lives at `file` (its data folder moved with it): later reads and writes
  // go there. Stores without a file ignore it.
  virtual void move_file(const std::filesystem::path& /*file*/) {}
  // A short name for messages and tests ("Secret Service", "file").
  virtual std::string name() const = 0;

  // True when the store's file could not be read as secrets: what it held is unknown.
  virtual bool damaged() const { return false; }
  // Where the damaged file was kept; empty when it was not damaged or could not be copied.
  virtual std::filesystem::path damaged_copy() const { return {}; }
  // True once a secret of this run was read from or written to the private file because the
  // system store is missing or refused it.
  virtual bool uses_private_file() const { return false; }
  // True when no system store is there to take new secrets: they go to the private file.
  virtual bool keeps_new_secrets_in_file() const { return false; }
  // False while the store would refuse a write (a locked keyring).
  virtual bool accepts_new_secrets() const { return true; }
  // Why the system store last refused, as the start of a sentence ("The keyring is locked");
  // empty when it did not or does not say. Never waits for the keyring.
  virtual std::string refusal() const { return {}; }

  // Secrets the private file holds because the system store refused them move into it when it
  // takes them again, and leave the file. May wait for the keyring: never on the GUI thread.
  virtual void move_kept_secrets() {}
  // Closing: the system store is no longer waited for. A call to it under way gives up, and
  // what later calls would store or remove there is kept in the private file instead.
  virtual void stop_waiting() {}
};

// A JSON file readable and writable only by the user (mode 0600, its folder 0700), rewritten
// atomically. A file that does not read as secrets is copied aside
// ("<name>.damaged-<unix seconds>") and is never written over unless that copy exists.
std::unique_ptr<SecretStore> make_file_secret_store(std::filesystem::path file);

// How long one call waits for the keyring. A read may wait for the user to unlock it; a write
// never does (a locked keyring refuses it at once).
struct KeyringLimits {
  std::chrono::milliseconds read{60'000};
  std::chrono::milliseconds write{10'000};
};

// The desktop's Secret Service (libsecret) when one answers, else nullptr. While its default
// collection is locked or missing it refuses writes. A call it does not answer within its limit
// throws "The keyring did not answer within N seconds.", and so does every later call, at once:
// the layered store then keeps new secrets in the private file.
std::unique_ptr<SecretStore> make_system_secret_store(KeyringLimits limits = {});

// `system` (may be null) with a private file at `file` (as make_file_secret_store) used when it
// is missing or refuses a write or a removal. The file holds a secret only while it is newer than
// the system store's copy, so a read asks the file first; a removal the system store refused is
// kept in the file as a null member, so its old copy is not read again. Once the system store
// takes writes again, what the file holds moves into it.
std::unique_ptr<SecretStore> make_layered_secret_store(std::unique_ptr<SecretStore> system,
                                                       std::filesystem::path file);

// The system store when available, layered over a file store at `fallback_file`.
std::unique_ptr<SecretStore> make_secret_store(std::filesystem::path fallback_file);

}  // namespace ferrow::platform
