#include <libsecret/secret.h>

#include <filesystem>
#include <stdexcept>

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

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// A keyring without an open default collection would ask for a password at every write, or
// fail where no prompt can be shown: it counts as locked, and new secrets go to the file.
// Reads still ask it, since a secret it holds is worth the unlock prompt.
bool default_collection_open(GCancellable* cancellable) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
  if (!service) {
    if (error) g_error_free(error);
    return false;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
  if (error) g_error_free(error);
  bool open = false;
  if (collection) {
    open = !secret_collection_get_locked(collection);
    g_object_unref(collection);
  }
  g_object_unref(service);
  return open;
}

class LibsecretStore final : public SecretStore {
 public:
  LibsecretStore() : cancellable_(g_cancellable_new()) {}
  ~LibsecretStore() override { g_object_unref(cancellable_); }
  LibsecretStore(const LibsecretStore&) = delete;
  LibsecretStore& operator=(const LibsecretStore&) = delete;

  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    GError* error = nullptr;
    gchar* value =
        secret_password_lookupv_sync(schema(), Attributes(id, field).get(), cancellable_, &error);
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    if (!value) return std::nullopt;
    std::string out(value);
    secret_password_free(value);
    return out;
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    if (!default_collection_open(cancellable_))
      throw std::runtime_error("Secret Service: the keyring is locked");
    GError* error = nullptr;
    std::string label = "FerrowSocial account secret (" + field + ")";
    gboolean ok = secret_password_storev_sync(schema(), Attributes(id, field).get(),
                                              SECRET_COLLECTION_DEFAULT, label.c_str(),
                                              value.c_str(), cancellable_, &error);
    if (!ok || error) throw std::runtime_error("Secret Service: " + take_message(error));
  }

  // A locked keyring is not asked to remove: it might prompt for its password, and the layered
  // store keeps the removal until it opens.
  void remove(const std::string& id, const std::string& field) override {
    if (!default_collection_open(cancellable_))
      throw std::runtime_error("Secret Service: the keyring is locked");
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), Attributes(id, field).get(), cancellable_, &error);
    if (error) throw std::runtime_error("Secret Service: " + take_message(error));
  }

  std::string name() const override { return "Secret Service"; }
  bool accepts_new_secrets() const override { return default_collection_open(cancellable_); }
  // Every call under way and every later one ends at once with an error.
  void stop_waiting() override { g_cancellable_cancel(cancellable_); }

 private:
  GCancellable* cancellable_;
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

std::unique_ptr<SecretStore> make_system_secret_store() {
  if (!session_bus_present()) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // Getting the proxy succeeds even when nothing owns the name; ask it for its collections to
  // learn whether a daemon really answers.
  bool answers = secret_service_load_collections_sync(service, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(service);
  if (!answers) return nullptr;
  return std::make_unique<LibsecretStore>();
}

}  // namespace ferrow::platform
