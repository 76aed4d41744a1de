/*
 * Checks how a typed server address becomes the base address of an account, and which input is
 * turned away. One table pairs accepted text with the exact result; the other pairs refused text
 * with words that the exception must carry.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/accounts/account_flow.hpp"

namespace ferrow {
namespace {

TEST(ServerAddress, TypedFormsBecomeOneBaseAddress) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mastodon.social", "https://mastodon.social"},
      {"  Mastodon.Social/  ", "https://mastodon.social"},
      {"https://mastodon.social/", "https://mastodon.social"},
      {"@alice@mastodon.social", "https://mastodon.social"},
      {"alice@mastodon.social", "https://mastodon.social"},
      {"https://mastodon.social/@alice", "https://mastodon.social"},
      {"social.example:8443", "https://social.example:8443"},
      {"http://127.0.0.1:4000", "http://127.0.0.1:4000"},
  };
  for (const auto& [typed, base] : cases) EXPECT_EQ(normalize_server_address(typed), base) << typed;
}

TEST(ServerAddress, AnythingThatCouldGoElsewhereIsRefusedWithASentence) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"   ", "Enter a Mastodon instance address."},
      {"mastodon .social", "A server address has no spaces."},
      {"mastodon.social/about", "without a path."},
      {"https://mastodon.social/oauth/authorize", "without a path."},
      {"mastodon.social?x=1", "without ? or #."},
      {"https://evil.example@mastodon.social", "without a user name"},
      {"http://mastodon.social", "https only"},
      {"ftp://mastodon.social", "https only"},
      {"mastodon", "full name"},
  };
  for (const auto& [typed, words] : cases) {
    // Only std::invalid_argument counts as a refusal; another exception type would leave the loop
    // and end the test.
    try {
      normalize_server_address(typed);
      ADD_FAILURE() << typed << " was accepted";
    } catch (const std::invalid_argument& error) {
      // Looks for a fragment, so the rest of the sentence can be reworded freely.
      EXPECT_NE(std::string(error.what()).find(words), std::string::npos)
          << typed << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace ferrow
