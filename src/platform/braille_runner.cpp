#include "platform/braille_runner.hpp"

namespace ferrow::platform {
namespace {
// Inside PowerShell's double quotes a backtick escapes, and $ and the backtick itself would
// otherwise expand or escape what follows.
std::string powershell_double_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$') out += '`';
    out += c;
  }
  return out + "\"";
}

// Single-quoted PowerShell text is literal; a single quote is written twice.
std::string powershell_single_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}
}  // namespace

std::string jfwapi_powershell_command(const std::string& script_name,
                                      const std::filesystem::path& jfwapi_dll,
                                      const std::filesystem::path& status_log) {
  // The C# verbatim string @"..." doubles its own double quotes.
  std::string dll;
  for (char c : jfwapi_dll.string()) {
    dll += c;
    if (c == '"') dll += '"';
  }
  const std::string type =
      "using System.Runtime.InteropServices; public static class JfwApi { [DllImport(@\"" + dll +
      "\", CharSet = CharSet.Ansi, CallingConvention = CallingConvention.StdCall)] public static "
      "extern int JFWRunScript(string scriptName); }";
  return "Add-Type -TypeDefinition " + powershell_single_quoted(type) +
         "; $n = " + powershell_double_quoted(script_name) +
         "; $r = [JfwApi]::JFWRunScript($n); Add-Content -LiteralPath " +
         powershell_single_quoted(status_log.string()) +
         " -Encoding UTF8 -Value ((Get-Date -Format o) + ' JFWRunScript ' + $n + ' returned ' + "
         "$r)";
}

std::vector<std::string> jfwapi_powershell_arguments(const std::string& command) {
  return {"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
          "Hidden",     "-Command",         command};
}

}  // namespace ferrow::platform
