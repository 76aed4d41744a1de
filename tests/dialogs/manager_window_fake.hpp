#pragma once
// What a manager's window says and asks, kept in order in `said`: "info: TEXT", "ask: TEXT |
// TITLE" (answered by `yes`), and spoken texts as they are.

#include <string>
#include <vector>

namespace ferrow::testing {

template <typename ManagerView>
struct SayingWindow : ManagerView {
  void show_information(const std::string& text) override { said.push_back("info: " + text); }
  bool confirm(const std::string& text, const std::string& title) override {
    said.push_back("ask: " + text + " | " + title);
    return yes;
  }
  void speak(const std::string& text) override { said.push_back(text); }

  std::vector<std::string> said;
  bool yes = true;
};

}  // namespace ferrow::testing
