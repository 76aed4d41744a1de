#include "platform/secret_store.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "base/files.hpp"
#include "base/json.hpp"

namespace ferrow::platform {
namespace fs = std::filesystem;
namespace {

// What a file looked like when it was last read, so an unchanged file is not parsed again.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  fs::file_time_type modified{};
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::path& file) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = fs::file_size(file, ec);
  if (ec) return {};
  stamp.modified = fs::last_write_time(file, ec);
  if (ec) return {};
  stamp.exists = true;
  return stamp;
}

// The damaged file's bytes under a new name beside it; empty when the copy failed.
fs::path copy_aside(const fs::path& file) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  fs::path copy = file;
  copy += ".damaged-" + std::to_string(seconds);
  std::error_code ec;
  for (int n = 2; fs::exists(copy, ec); ++n) {
    copy = file;
    copy += ".damaged-" + std::to_string(seconds) + "-" + std::to_string(n);
  }
  if (!fs::copy_file(file, copy, fs::copy_options::none, ec) || ec) return {};
  restrict_to_owner(copy);
  return copy;
}

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(fs::path file) : file_(std::move(file)) {}

  void move_file(const fs::path& file) override {
    std::lock_guard lock(mutex_);
    file_ = file;
    read_once_ = false;  // read from where it is now
  }

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    std::string value;
    if (find(id, field, value) != Kept::value) return std::nullopt;
    return value;
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    store_all({{id, field, value}});
  }

  void store_all(const std::vector<SecretEntry>& entries) override {
    if (entries.empty()) return;
    std::lock_guard lock(mutex_);
    Entries all = current();
    for (const auto& entry : entries) {
      Json& secrets = all[entry.secret_id];
      if (!secrets.is_object()) secrets = Json::object();
      secrets[entry.field] = entry.value;
    }
    write(std::move(all));
  }

  void remove(const std::string& id, const std::string& field) override {
    remove_all({{id, field, {}}});
  }

  void remove_all(const std::vector<SecretEntry>& entries) override { forget(entries, {}); }

  std::string name() const override { return "file"; }

  bool damaged() const override {
    std::lock_guard lock(mutex_);
    return damaged_;
  }
  fs::path damaged_copy() const override {
    std::lock_guard lock(mutex_);
    return damaged_copy_;
  }

  // --- for the layered store ---------------------------------------------------------------
  enum class Kept { absent, value, removed };
  struct KeptEntry {
    SecretEntry entry;
    bool removed = false;
  };

  Kept find(const std::string& id, const std::string& field, std::string& value) {
    std::lock_guard lock(mutex_);
    const auto& all = current();
    auto it = all.find(id);
    if (it == all.end()) return Kept::absent;
    const Json& kept = member(it->second, field);
    if (kept.is_string()) {
      value = kept.get<std::string>();
      return Kept::value;
    }
    return it->second.is_object() && it->second.contains(field) && kept.is_null() ? Kept::removed
                                                                                  : Kept::absent;
  }

  // Every secret the file holds, and every removal it keeps (a null member).
  std::vector<KeptEntry> kept() {
    std::lock_guard lock(mutex_);
    std::vector<KeptEntry> out;
    for (const auto& [id, secrets] : current()) {
      if (!secrets.is_object()) continue;
      for (const auto& [field, value] : secrets.items()) {
        if (value.is_string())
          out.push_back({{id, field, value.get<std::string>()}, false});
        else if (value.is_null())
          out.push_back({{id, field, {}}, true});
      }
    }
    return out;
  }

  bool holds_values() {
    for (const KeptEntry& kept_entry : kept())
      if (!kept_entry.removed) return true;
    return false;
  }

  // In one write: `erase` leave the file, `removed` stay as removals in place of their values.
  void forget(const std::vector<SecretEntry>& erase, const std::vector<SecretEntry>& removed) {
    std::lock_guard lock(mutex_);
    Entries all = current();
    bool changed = false;
    for (const auto& entry : erase) {
      auto it = all.find(entry.secret_id);
      if (it == all.end() || !it->second.is_object() || !it->second.contains(entry.field)) continue;
      it->second.erase(entry.field);
      if (it->second.empty()) all.erase(it);
      changed = true;
    }
    for (const auto& entry : removed) {
      Json& secrets = all[entry.secret_id];
      if (!secrets.is_object()) secrets = Json::object();
      if (secrets.contains(entry.field) && secrets[entry.field].is_null()) continue;
      secrets[entry.field] = nullptr;
      changed = true;
    }
    if (changed) write(std::move(all));
  }

 private:
  // Secret id -> its fields; a map, because the file's object finds a member by walking it and
  // thousands of accounts look up two secrets each.
  using Entries = std::map<std::string, Json>;

  // The file's secrets, parsed again only when the file changed since the last read.
  const Entries& current() {
    FileStamp stamp = stamp_of(file_);
    if (read_once_ && stamp == stamp_) return secrets_;
    read_once_ = true;
    stamp_ = stamp;
    secrets_.clear();
    if (!stamp.exists) return secrets_;
    auto bytes = read_file(file_);
    // Parsed into sorted members: the ordered form finds each member by walking the ones
    // before it, which thousands of accounts turn into minutes.
    nlohmann::json parsed = bytes ? nlohmann::json::parse(*bytes, nullptr, false)
                                  : nlohmann::json(nlohmann::json::value_t::discarded);
    if (!parsed.is_discarded() && parsed.is_object()) {
      // A file left by an older release may have been created with wider rights.
      restrict_to_owner(file_);
      restrict_to_owner(file_.parent_path());
      for (auto& [id, secrets] : parsed.items())
        secrets_.emplace(id, Json::parse(secrets.dump(), nullptr, false));
      return secrets_;
    }
    // What the file held is unknown: its bytes are kept before anything may replace them.
    damaged_ = true;
    writable_ = false;
    if (fs::path copy = copy_aside(file_); !copy.empty()) {
      damaged_copy_ = copy;
      writable_ = true;
    }
    return secrets_;
  }

  void write(Entries all) {
    if (!writable_)
      throw std::runtime_error(
          "Could not save " + file_.string() +
          ": it is damaged and could not be copied aside, so it is left as it was");
    Json document = Json::object();
    // Built in one go: adding members one by one would search the members at every step.
    document.get_ref<Json::object_t&>() = Json::object_t(all.begin(), all.end());
    write_file_atomically(file_, dump_data_file(document), /*owner_only=*/true);
    // The folder too, so no other user can even list which files it holds.
    restrict_to_owner(file_.parent_path());
    secrets_ = std::move(all);
    stamp_ = stamp_of(file_);
  }

  fs::path file_;
  mutable std::mutex mutex_;  // guards everything below
  Entries secrets_;
  FileStamp stamp_;
  bool read_once_ = false;
  bool damaged_ = false;
  bool writable_ = true;
  fs::path damaged_copy_;
};

// The system store with the private file beside it. A file member exists only where the system
// store refused the last write or removal of that secret, so the file's answer is the newest:
// every write that the system store takes first takes the file's copy away.
class LayeredSecretStore final : public SecretStore {
 public:
  using Kept = FileSecretStore::Kept;

  LayeredSecretStore(std::unique_ptr<SecretStore> system, fs::path file)
      : system_(std::move(system)), file_(std::move(file)) {}

  // The file's lock only: a write waiting for the keyring must not hold up a data folder move.
  void move_file(const fs::path& file) override { file_.move_file(file); }

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    std::lock_guard lock(mutex_);
    std::string value;
    switch (file_.find(id, field, value)) {
      case Kept::value:
        used_file_ = true;
        return value;
      case Kept::removed:
        return std::nullopt;
      case Kept::absent:
        break;
    }
    if (!system_ || stopped_) return std::nullopt;
    return system_->load(id, field);
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    store_all({{id, field, value}});
  }

  void store_all(const std::vector<SecretEntry>& entries) override {
    if (entries.empty()) return;
    std::lock_guard lock(mutex_);
    std::vector<SecretEntry> for_file;
    if (system_takes_writes()) {
      move_kept_locked();
      // The file's copy goes before the keyring takes the new one: left behind, it would be
      // read instead of it.
      file_.remove_all(entries);
      for (const auto& entry : entries) {
        try {
          system_->store(entry.secret_id, entry.field, entry.value);
        } catch (const std::exception&) {
          // A keyring that refuses the write (locked, gone) leaves the file as the only place.
          for_file.push_back(entry);
        }
      }
    } else {
      for_file = entries;
    }
    if (!for_file.empty()) {
      file_.store_all(for_file);
      used_file_ = true;
    }
  }

  void remove(const std::string& id, const std::string& field) override {
    remove_all({{id, field, {}}});
  }

  void remove_all(const std::vector<SecretEntry>& entries) override {
    if (entries.empty()) return;
    std::lock_guard lock(mutex_);
    if (!system_) return file_.remove_all(entries);
    std::vector<SecretEntry> removed, refused;
    if (system_takes_writes()) {
      move_kept_locked();
      for (const auto& entry : entries) {
        try {
          system_->remove(entry.secret_id, entry.field);
          removed.push_back(entry);
        } catch (const std::exception&) {
          refused.push_back(entry);
        }
      }
    } else {
      refused = entries;
    }
    // The keyring's copy of a secret it would not remove is never read again: the file says it
    // is gone, and passes the removal on once the keyring takes writes.
    file_.forget(removed, refused);
  }

  void move_kept_secrets() override {
    std::lock_guard lock(mutex_);
    if (!system_ || stopped_ || file_.kept().empty()) return;
    if (system_->accepts_new_secrets()) move_kept_locked();
  }

  void stop_waiting() override {
    stopped_ = true;
    if (system_) system_->stop_waiting();
  }

  std::string name() const override { return system_ ? system_->name() : file_.name(); }
  bool damaged() const override { return file_.damaged(); }
  fs::path damaged_copy() const override { return file_.damaged_copy(); }
  // Only while the file still holds a sign-in: once the keyring took them, nothing is amiss.
  bool uses_private_file() const override { return used_file_ && file_.holds_values(); }
  bool keeps_new_secrets_in_file() const override {
    return !system_ || stopped_ || !system_->accepts_new_secrets();
  }
  std::string refusal() const override { return system_ ? system_->refusal() : std::string(); }

 private:
  bool system_takes_writes() const {
    return system_ && !stopped_ && system_->accepts_new_secrets();
  }

  // What the file keeps goes to the keyring, and leaves the file only once the keyring has it:
  // a move cut short leaves the same secret in both, and the file's is still read first.
  void move_kept_locked() {
    std::vector<FileSecretStore::KeptEntry> kept = file_.kept();
    if (kept.empty()) return;
    std::vector<SecretEntry> moved;
    for (const auto& [entry, removed] : kept) {
      try {
        if (removed)
          system_->remove(entry.secret_id, entry.field);
        else
          system_->store(entry.secret_id, entry.field, entry.value);
        moved.push_back(entry);
      } catch (const std::exception&) {
        // Stays in the file and moves at a later write.
      }
    }
    try {
      file_.remove_all(moved);
    } catch (const std::exception&) {
      // Both hold the same secrets; a later move takes them out of the file.
    }
  }

  std::unique_ptr<SecretStore> system_;
  mutable FileSecretStore file_;  // asked from const members too; it locks its own state
  std::mutex mutex_;  // one write, removal or read at a time, so none sees another half done
  std::atomic<bool> used_file_ = false;
  std::atomic<bool> stopped_ = false;
};

}  // namespace

std::unique_ptr<SecretStore> make_file_secret_store(fs::path file) {
  return std::make_unique<FileSecretStore>(std::move(file));
}

std::unique_ptr<SecretStore> make_layered_secret_store(std::unique_ptr<SecretStore> system,
                                                       fs::path file) {
  return std::make_unique<LayeredSecretStore>(std::move(system), std::move(file));
}

std::unique_ptr<SecretStore> make_secret_store(fs::path fallback_file) {
  return make_layered_secret_store(make_system_secret_store(), std::move(fallback_file));
}

}  // namespace ferrow::platform
