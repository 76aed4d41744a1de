/*
 * Compares the rights stored on a path with the one exact setting accepted for it, the mode bits
 * on POSIX and the access list on Windows. Rights that cannot be read give false, so a missing
 * path does not pass.
 */
#include "support/private_files.hpp"

#ifdef _WIN32
#include <windows.h>
// windows.h first: aclapi.h needs its types.
#include <aclapi.h>

#include <vector>
#endif

namespace ferrow::testing {
namespace fs = std::filesystem;

bool only_owner_may_open(const fs::path& path) {
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
#ifndef _WIN32
  // perms::all is 0777, so set-id and sticky bits are ignored: a folder with 02700 passes, one
  // with 0750 does not.
  const fs::perms mode = fs::status(path, ec).permissions() & fs::perms::all;
  return !ec &&
         mode == (folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
#else
  (void)folder;
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The list returned in access lies inside descriptor, so descriptor is freed only after the last
  // look at the entry.
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A null list grants everyone access on Windows, so it has to fail here, before AceCount is
  // read.
  bool alone = access && GetSecurityDescriptorControl(descriptor, &control, &revision) &&
               (control & SE_DACL_PROTECTED) && access->AceCount == 1;
  void* ace = nullptr;
  alone = alone && GetAce(access, 0, &ace) &&
          static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE;
  if (alone) {
    HANDLE token = nullptr;
    DWORD size = 0;
    alone = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    if (alone) {
      // This call has no buffer and only reports the size needed; if size stays 0, the second call
      // is skipped.
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      std::vector<unsigned char> user(size);
      alone = size && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
              EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                       reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
      CloseHandle(token);
    }
  }
  LocalFree(descriptor);
  return alone;
#endif
}

}  // namespace ferrow::testing
