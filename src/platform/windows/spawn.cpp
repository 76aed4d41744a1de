// Windows: CreateProcess without a console window; the command line is quoted argument by
// argument as the C runtime splits it again. Compiled only on Windows.
#include "platform/spawn.hpp"

#include <windows.h>

#include <stdexcept>

#include "base/utf8.hpp"

namespace ferrow::platform {

namespace {

std::string quote_argument(const std::string& arg) {
  // Text without spaces, tabs or quotes passes unchanged, backslashes included. An empty argument
  // still gets quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote itself; before
    // anything else they stay as they are.
    if (c == '"')
      out.append(backslashes * 2 + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace

void spawn_detached(const std::vector<std::string>& argv,
                    const std::filesystem::path& working_folder) {
  if (argv.empty()) throw std::runtime_error("No program to start.");
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + quote_argument(arg);
  // Not const: CreateProcessW may change the command line in place.
  std::u16string wide = utf8::to_utf16(line);
  const std::u16string program = utf8::to_utf16(argv[0]);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  const std::wstring folder = working_folder.wstring();
  // A null folder makes the program inherit our current one.
  if (!CreateProcessW(reinterpret_cast<const wchar_t*>(program.c_str()),
                      reinterpret_cast<wchar_t*>(wide.data()), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup, &info))
    throw std::runtime_error("Could not start " + argv[0] + ".");
  // The program runs on without these handles; keeping them would leak two for each start.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  wchar_t found[MAX_PATH];
  const std::u16string wide = utf8::to_utf16(name);
  // With a null path Windows uses its own search order, PATH included; ".exe" is added only to a
  // name without an extension.
  if (SearchPathW(nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), L".exe", MAX_PATH, found,
                  nullptr) == 0)
    return std::nullopt;
  return std::filesystem::path(found);
}

}  // namespace ferrow::platform

namespace ferrow::platform {

// Text recognition runs on Linux only for now.
std::string run_and_capture(const std::vector<std::string>& argv, std::size_t, double) {
  // Callers get the same exception type as for a program that does not start; the check keeps
  // argv[0] from being read when argv is empty.
  throw std::runtime_error("Could not start " + (argv.empty() ? std::string() : argv[0]) + ".");
}

}  // namespace ferrow::platform
