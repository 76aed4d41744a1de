// Windows side of the protected secret store: the user's Credential Manager, which keeps the
// secrets encrypted for the current Windows user. Compiled only on Windows.
// windows.h first: the other Windows headers need its declarations.
#include <windows.h>

#include <wincred.h>

#include <stdexcept>

#include "base/utf8.hpp"
#include "platform/secret_store.hpp"

namespace ferrow::platform {
namespace {

// The key of one secret: id "7" and field "token" give "FerrowSocial/7/token". Loading, storing
// and removing all build it here, so a changed format would leave secrets already stored out of
// reach.
std::u16string target_name(const std::string& id, const std::string& field) {
  return utf8::to_utf16("FerrowSocial/" + id + "/" + field);
}

class CredentialStore final : public SecretStore {
 public:
  std::optional<std::string> load(const std::string& id, const std::string& field) override {
    PCREDENTIALW credential = nullptr;
    auto target = target_name(id, field);
    // A failed read of whatever cause becomes nullopt, the same as a secret that was never stored.
    if (!CredReadW(reinterpret_cast<LPCWSTR>(target.c_str()), CRED_TYPE_GENERIC, 0, &credential))
      return std::nullopt;
    // The blob is counted bytes with no terminator, and CredFree releases it, so it is copied by
    // size first.
    std::string value(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    CredFree(credential);
    return value;
  }

  void store(const std::string& id, const std::string& field, const std::string& value) override {
    auto target = target_name(id, field);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // Points into `target`, which must therefore outlive the CredWriteW call.
    credential.TargetName = reinterpret_cast<LPWSTR>(target.data());
    credential.CredentialBlobSize = static_cast<DWORD>(value.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(value.data()));
    // Kept across logons of this user on this computer, but not carried to other computers.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // An entry with the same target and type is overwritten.
    if (!CredWriteW(&credential, 0))
      throw std::runtime_error("Windows Credential Manager refused to store the secret.");
  }

  void remove(const std::string& id, const std::string& field) override {
    auto target = target_name(id, field);
    // The result is ignored, so removing an absent secret is no error.
    CredDeleteW(reinterpret_cast<LPCWSTR>(target.c_str()), CRED_TYPE_GENERIC, 0);
  }

  std::string name() const override { return "Credential Manager"; }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store(KeyringLimits /*limits*/) {
  return std::make_unique<CredentialStore>();
}

}  // namespace ferrow::platform
