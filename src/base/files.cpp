/*
 * Reads whole files and replaces them in one step. write_file_atomically drives a save:
 * temporary_sibling picks a name beside the target, write_temporary creates and fills that file in
 * the way of each platform, and a rename puts it in place, so the target is not touched until its
 * new content is complete. A failure in writing or renaming removes the temporary file before the
 * exception goes on. On Windows a private save also goes through restrict_to_owner, which needs
 * the file to exist already.
 */
#include "base/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/crypto.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#else
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <vector>
#endif

namespace ferrow {
namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file sets the fail bit of `buffer`, not of `in`, so testing `in` alone lets it come
  // back as an empty string rather than nullopt.
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

namespace {
[[noreturn]] void fail(const fs::path& file, const std::string& what) {
  throw std::runtime_error("Could not save " + file.string() + ": " + what);
}

fs::path temporary_sibling(const fs::path& file) {
  std::string suffix;
  // Only the low four bits of each byte pick a digit, so six bytes give six digits: "a.json"
  // becomes a name like ".a.json.3f09c1.tmp".
  for (unsigned char c : random_bytes(6)) suffix += "0123456789abcdef"[c & 0xF];
  return file.parent_path() / ("." + file.filename().string() + "." + suffix + ".tmp");
}

#ifndef _WIN32
void write_temporary(const fs::path& temp, const fs::path& file, std::string_view bytes,
                     bool owner_only) {
  // O_EXCL makes the open fail when the name exists, instead of writing into that file. The mode
  // applies from creation, so a private file is never open to others first.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) fail(file, std::strerror(errno));
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk. The code is saved
      // first because close may change errno.
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(file, std::strerror(err));
    }
    // A write may take fewer bytes than asked: with 10 left and 4 taken, the next pass sends the
    // other 6.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the target's name on a
  // file without its content.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    fail(file, std::strerror(err));
  }
  if (::close(fd) != 0) fail(file, std::strerror(errno));
}
#else
// The current user's security identifier in its text form, empty when it cannot be had.
std::wstring current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This first call only reports the size needed. The second fills `buffer`, which also holds the
  // identifier that User.Sid points to.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring sid;
  LPWSTR text = nullptr;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

void write_temporary(const fs::path& temp, const fs::path& file, std::string_view bytes,
                     bool owner_only) {
  // Made private while still empty, so its bytes are never readable by others.
  if (owner_only) {
    // The unnamed stream lives until the end of the whole condition, so it is closed before the
    // file is opened again below.
    if (!std::ofstream(temp, std::ios::binary) || !restrict_to_owner(temp))
      fail(file, "it could not be made private");
  }
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a late write error into the check; in the destructor it would be lost.
  out.flush();
  if (!out) fail(file, "the disk may be full or write-protected");
}
#endif
}  // namespace

void write_file_atomically(const fs::path& file, std::string_view bytes, bool owner_only) {
  std::error_code ec;
  if (!file.parent_path().empty()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) fail(file, ec.message());
  }
  const fs::path temp = temporary_sibling(file);
  try {
    write_temporary(temp, file, bytes, owner_only);
    fs::rename(temp, file, ec);
    if (ec) fail(file, ec.message());
  } catch (...) {
    // Errors of the removal go into `ec`, so they cannot replace the exception being passed on.
    fs::remove(temp, ec);
    throw;
  }
}

bool restrict_to_owner(const fs::path& path) {
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
#ifndef _WIN32
  fs::permissions(
      path, folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write, ec);
  return !ec;
#else
  // A drive that keeps no access lists (FAT, exFAT) has nothing to restrict, as a Linux mount
  // of one ignores the mode.
  wchar_t volume[MAX_PATH];
  DWORD volume_flags = 0;
  // When either query fails, the code goes on and tries to set the access list anyway.
  if (GetVolumePathNameW(path.c_str(), volume, MAX_PATH) &&
      GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &volume_flags, nullptr, 0) &&
      !(volume_flags & FILE_PERSISTENT_ACLS))
    return true;
  const std::wstring sid = current_user_sid();
  if (sid.empty()) return false;
  // P: nothing inherited from the folders above; OICI: a folder hands the entry down.
  const std::wstring sddl =
      L"D:P(A;" + std::wstring(folder ? L"OICI" : L"") + L";FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL access = nullptr;
  DWORD result = ERROR_INVALID_ACL;
  // `access` points into `descriptor`, so the descriptor is freed only after the list has been
  // applied.
  if (GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted) && present)
    result = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, access, nullptr);
  LocalFree(descriptor);
  return result == ERROR_SUCCESS;
#endif
}

}  // namespace ferrow
