#pragma once
// A PCRE2 pattern compiled once (JIT when available) and shared by every call. Each match has a
// match block of its own, so one pattern may serve the GUI thread and workers at once.

#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace ferrow {

class Pattern {
 public:
  // Options are PCRE2 compile options; UTF, UCP and tolerance of invalid UTF-8 are always on.
  explicit Pattern(const char* expression, unsigned options = 0);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  struct Match {
    bool found = false;
    // Byte offsets of the whole match (0) and each group; an unset group is {npos, npos}.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::string_view group(std::string_view subject, std::size_t index) const;
  };

  Match match(std::string_view subject, std::size_t start = 0) const;
  bool matches(std::string_view subject) const { return match(subject).found; }
  // Replaces every non-overlapping match by `replacement`, taken literally.
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

 private:
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace ferrow
