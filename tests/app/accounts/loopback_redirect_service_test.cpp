// The browser's redirect after a Mastodon sign-in, played by a plain HTTP client.

#include "app/accounts/loopback_redirect.hpp"

#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <vector>

namespace ferrow {
namespace {

TEST(LoopbackRedirect, TakesTheCodeOnceAndOnlyWithItsOwnState) {
  // Get() below blocks the test thread until the reply arrives, so the callback can run on another
  // thread; the lock covers both the push and the final read.
  std::mutex mutex;
  std::vector<std::string> codes;
  LoopbackRedirect redirect("s1", [&](const std::string& code) {
    std::lock_guard<std::mutex> lock(mutex);
    codes.push_back(code);
  });
  ASSERT_GT(redirect.port(), 0);
  EXPECT_EQ(redirect.redirect_uri(),
            "http://127.0.0.1:" + std::to_string(redirect.port()) + "/callback");

  httplib::Client browser("127.0.0.1", redirect.port());
  struct Case {
    std::string target;
    int status;
  };
  // The rows share one redirect and run in order. The first three must not use up the single
  // delivery, or the fourth would find it spent.
  const Case cases[] = {
      {"/callback?code=stolen&state=other", 400},
      {"/callback?code=stolen", 400},
      {"/callback?state=s1&error=access_denied", 200},  // refused on the server's page
      {"/callback?code=abc%2B1&state=s1", 200},
      {"/callback?code=again&state=s1", 200},  // a reload of the page changes nothing
      {"/elsewhere?code=x&state=s1", 404},
  };
  for (const Case& c : cases) {
    const httplib::Result answer = browser.Get(c.target.c_str());
    // A failed request holds no response, so the test stops here before reading its status.
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->status, c.status) << c.target;
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Only the fourth row delivers, with %2B decoded to a plus; "again" gets 200 but adds no code.
  EXPECT_EQ(codes, std::vector<std::string>{"abc+1"});
}

TEST(LoopbackRedirect, EachSignInHasItsOwnStateAndPort) {
  const std::string first = make_oauth_state();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, make_oauth_state());
  // Both objects stay alive for the comparison, so they hold their ports together.
  LoopbackRedirect one("a", {});
  LoopbackRedirect two("b", {});
  EXPECT_NE(one.port(), two.port());
}

}  // namespace
}  // namespace ferrow
