/*
 * Checks the PowerShell command that runs a script through JFWAPI.dll, and the script runner on
 * Linux. The first test compares the whole command, so a change of quoting, order or spacing shows
 * up; the second looks only at the quoted pieces. The Linux runner gives nothing to compare, so
 * its test passes when the calls return without an exception.
 */
#include "platform/braille_runner.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

TEST(JfwapiPowershell, ArgumentsAndCommandAreThoseOfTheFallback) {
  const std::string command = platform::jfwapi_powershell_command(
      "BrailleFerrowSocialStatus", "C:\\Windows\\JFWAPI.dll",
      "C:\\FerrowData\\BrailleSupport\\FerrowSocialJfwApiStatus.log");
  EXPECT_EQ(platform::jfwapi_powershell_arguments(command),
            (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                      "Hidden", "-Command", command}));
  EXPECT_EQ(command,
            "Add-Type -TypeDefinition 'using System.Runtime.InteropServices; public static class "
            "JfwApi { [DllImport(@\"C:\\Windows\\JFWAPI.dll\", CharSet = CharSet.Ansi, "
            "CallingConvention = CallingConvention.StdCall)] public static extern int "
            "JFWRunScript(string scriptName); }'; $n = \"BrailleFerrowSocialStatus\"; $r = "
            "[JfwApi]::JFWRunScript($n); Add-Content -LiteralPath "
            "'C:\\FerrowData\\BrailleSupport\\FerrowSocialJfwApiStatus.log' -Encoding UTF8 "
            "-Value ((Get-Date -Format o) + ' JFWRunScript ' + $n + ' returned ' + $r)");
}

// Inside PowerShell double quotes a backtick escapes the next character, so the quote, the dollar
// sign and the backtick each get one in front. Single quotes expand nothing, and there an
// apostrophe is doubled instead.
TEST(JfwapiPowershell, TheNameCannotLeaveItsQuotes) {
  const std::string command =
      platform::jfwapi_powershell_command("a\"b$(evil)`c", "C:\\J.dll", "C:\\it's.log");
  EXPECT_NE(command.find("$n = \"a`\"b`$(evil)``c\";"), std::string::npos) << command;
  EXPECT_NE(command.find("-LiteralPath 'C:\\it''s.log'"), std::string::npos) << command;
}

TEST(BrailleScriptRunner, DoesNothingOnLinux) {
  auto runner = platform::make_braille_script_runner("/nonexistent/log");
  runner->run_script("BrailleFerrowSocialStatus");
  // A name of blanks only must be accepted as quietly as a real one.
  runner->run_script("  ");
}

}  // namespace
}  // namespace ferrow
