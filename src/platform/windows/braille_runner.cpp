/*
 * Runs a named screen reader script, first in process and, if that fails, through a separate
 * PowerShell. The constructor loads the DLL once and looks up its script function; run_script
 * trims the name and calls that function when it was found. A missing DLL, a missing function or a
 * fault in the call sends the same name to run_through_powershell, which starts the 32-bit
 * PowerShell and does not wait for it. The caller gets no result either way.
 */
#include "platform/braille_runner.hpp"

#include <windows.h>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "platform/windows/wide_text.hpp"

namespace ferrow::platform {
namespace {
const std::filesystem::path JFWAPI_DLL = L"C:\\Windows\\JFWAPI.dll";
// SysWOW64 holds the 32-bit programs of 64-bit Windows, so this PowerShell can load a 32-bit DLL
// even when our own process is 64-bit.
const std::filesystem::path POWERSHELL_32 =
    L"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell.exe";

using RunScriptFunction = BOOL(WINAPI*)(const char*);

std::string ansi(const std::string& text) {
  std::wstring w = wide(text);
  // With length -1 the size counts the closing null: "abc" gives 4, and the resize below brings it
  // back to 3.
  int size = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

// Quotes one argument the way the C runtime splits a command line.
std::wstring quote_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are held back until the next character
    // is known: a\"b becomes "a\\\"b", with 2 * 1 + 1 backslashes before the inner quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Doubled, or the last one would escape the closing quote.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A fault inside the foreign library counts as a failed call, as a caller with exception
// handling would see it.
bool call_run_script(RunScriptFunction run, const char* name) {
#ifdef _MSC_VER
  // MSVC refuses __try in a function with objects to unwind, which is why this function takes
  // plain pointers.
  __try {
    run(name);
    return true;
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    return false;
  }
#else
  run(name);
  return true;
#endif
}

class JawsBrailleScriptRunner final : public BrailleScriptRunner {
 public:
  explicit JawsBrailleScriptRunner(std::filesystem::path status_log)
      : status_log_(std::move(status_log)) {
    library_ = LoadLibraryW(JFWAPI_DLL.c_str());
    if (library_)
      // Through void (*)(), the one function type GCC lets a cast pass without a warning.
      run_ = reinterpret_cast<RunScriptFunction>(
          reinterpret_cast<void (*)()>(GetProcAddress(library_, "JFWRunScript")));
  }
  ~JawsBrailleScriptRunner() override {
    // run_ points into this library and is dead once it is unloaded.
    if (library_) FreeLibrary(library_);
  }

  void run_script(const std::string& name) override {
    const std::string script = trim(name);
    if (script.empty()) return;
    const std::string narrow = ansi(script);
    if (run_ && call_run_script(run_, narrow.c_str())) return;
    run_through_powershell(script);
  }

 private:
  void run_through_powershell(const std::string& script) {
    std::error_code ec;
    // The error_code overload answers false on failure instead of throwing.
    if (!std::filesystem::exists(POWERSHELL_32, ec) || !std::filesystem::exists(JFWAPI_DLL, ec))
      return;
    std::wstring command_line = quote_argument(POWERSHELL_32.wstring());
    for (const std::string& arg :
         jfwapi_powershell_arguments(jfwapi_powershell_command(script, JFWAPI_DLL, status_log_)))
      command_line += L" " + quote_argument(wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (CreateProcessW(POWERSHELL_32.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
      // Closing the handles does not end the process.
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }

  std::filesystem::path status_log_;
  HMODULE library_ = nullptr;
  RunScriptFunction run_ = nullptr;
};
}  // namespace

std::unique_ptr<BrailleScriptRunner> make_braille_script_runner(std::filesystem::path status_log) {
  return std::make_unique<JawsBrailleScriptRunner>(std::move(status_log));
}

}  // namespace ferrow::platform
