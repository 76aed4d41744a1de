#include "base/pattern.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ferrow {
namespace {

// Workers match patterns and then end; what a thread kept for its matches must go away with it
// (MinGW's thread-local storage once freed it under a destructor still to run, and a worker's
// end crashed the Windows program).
TEST(Pattern, ThreadsThatMatchedEndCleanlyWhileThePatternServesOthers) {
  const Pattern words("(\\w+)@(\\w+)");
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&words] {
      for (int n = 0; n < 100; ++n) {
        const std::string subject = "write to zoe@example now";
        const Pattern::Match found = words.match(subject);
        ASSERT_TRUE(found.found);
        EXPECT_EQ(found.group(subject, 1), "zoe");
        EXPECT_EQ(found.group(subject, 2), "example");
      }
    });
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(words.replace_all("a@b and c@d", "x"), "x and x");
}

}  // namespace
}  // namespace ferrow
