#include "platform/browser.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace ferrow::platform {
namespace {

TEST(Browser, OnlyPlainWebAddressesAreHandedOn) {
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

}  // namespace
}  // namespace ferrow::platform
