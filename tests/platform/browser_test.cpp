/*
 * Checks which addresses may go to the browser and how they get there. The first test tries the
 * address check on its own and then through the opening call; the second puts its own xdg-open
 * first on PATH and reads back what that script was given. The script is a separate process, so
 * the test polls for its output.
 */
#include "platform/browser.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_dir.hpp"

namespace ferrow::platform {
namespace {

TEST(Browser, OnlyPlainWebAddressesAreHandedOn) {
  // Only http and https pass, and a blank or line break refuses the whole text even after a good
  // scheme.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://social.example/oauth/authorize?client_id=a&scope=read%20write", true},
      {"http://127.0.0.1:8080/callback", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https://social.example/a b", false},
      {"https://social.example/\n--x", false},
      {"", false},
  };
  for (const auto& [url, accepted] : cases) EXPECT_EQ(is_browser_address(url), accepted) << url;
  // Refused before anything is started.
  EXPECT_THROW(open_in_browser("--version"), std::runtime_error);
}

// A stand-in xdg-open records its arguments: the address arrives as one argument, untouched by
// any shell.
TEST(Browser, TheAddressIsOneArgumentOfXdgOpen) {
  testing::TempDir bin;
  const auto out = bin / "args.txt";
  {
    std::ofstream script(bin / "xdg-open");
    // The script writes under a temporary name and then renames, so the polling loop cannot find a
    // half-written file.
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << ".tmp'\nmv '"
           << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // The system folders stay on PATH because the script needs mv.
  testing::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  // A shell would end the command at the ampersand and run the parts in $() and backticks, so the
  // address would not come back unchanged.
  const std::string url = "https://social.example/oauth/authorize?a=1&b=$(touch${IFS}x);c=`id`";
  open_in_browser(url);
  // Waits at most 200 times 10 ms, about two seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(out).value_or("none"), url + "\n");
  EXPECT_FALSE(std::filesystem::exists(bin / "x"));
}

}  // namespace
}  // namespace ferrow::platform
