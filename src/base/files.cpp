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
#endif

namespace ferrow {
namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

namespace {
[[noreturn]] void fail(const fs::path& file, const std::string& what) {
  throw std::runtime_error("Could not save " + file.string() + ": " + what);
}

fs::path temporary_sibling(const fs::path& file) {
  std::string suffix;
  for (unsigned char c : random_bytes(6)) suffix += "0123456789abcdef"[c & 0xF];
  return file.parent_path() / ("." + file.filename().string() + "." + suffix + ".tmp");
}

#ifndef _WIN32
void write_temporary(const fs::path& temp, const fs::path& file, std::string_view bytes,
                     bool owner_only) {
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) fail(file, std::strerror(errno));
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(file, std::strerror(err));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    fail(file, std::strerror(err));
  }
  if (::close(fd) != 0) fail(file, std::strerror(errno));
}
#else
void write_temporary(const fs::path& temp, const fs::path& file, std::string_view bytes, bool) {
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    fs::remove(temp, ec);
    throw;
  }
}

}  // namespace ferrow
