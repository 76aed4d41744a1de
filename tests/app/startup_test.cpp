#include "app/startup.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

TEST(StartupGuard, RefusesWithTheTextOnlyWhenTheScreenReaderIsMissing) {
  for (bool running : {false, true}) {
    std::vector<std::string> shown;
    const bool go_on = run_startup_guards([&](const std::string& text) { shown.push_back(text); },
                                          [&] { return running; });
    EXPECT_EQ(go_on, running);
    EXPECT_EQ(shown, running ? std::vector<std::string>{}
                             : std::vector<std::string>{startup_refusal_text()});
  }
  // The loop compares the text only with itself, so the wording is pinned here.
  EXPECT_EQ(startup_refusal_text(),
            "This application cannot be used unless the Orca screen reader is running.");
}

}  // namespace
}  // namespace ferrow
