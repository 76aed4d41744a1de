/*
 * Compiles and runs PCRE2 patterns over byte strings. The constructor compiles once; match then
 * reads the compiled code and copies the offsets it finds out of a block that lives only for that
 * call. replace_all walks a text by calling match from a moving position. The results are offsets,
 * not text, so Match::group must be given the same subject that was matched.
 */
#include "base/pattern.hpp"

// Must come before the header, which uses it to map the generic names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace ferrow {
namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// A match block for one call. Not one per thread: MinGW frees a thread's thread-local storage
// before the destructors of the objects in it have run, so a worker crashed as it ended.
std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data() {
  // 32 pairs covers every pattern the program uses.
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(32, nullptr));
  if (!data) throw std::bad_alloc();
  return data;
}

}  // namespace

Pattern::Pattern(const char* expression, unsigned options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression), PCRE2_ZERO_TERMINATED,
                        options | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset,
                        nullptr);
  if (!code_) throw std::logic_error(std::string("bad pattern: ") + expression);
  // The result is not checked: without JIT code pcre2_match falls back to its interpreter.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::string_view Pattern::Match::group(std::string_view subject, std::size_t index) const {
  if (index >= groups.size() || groups[index].first == std::string_view::npos) return {};
  return subject.substr(groups[index].first, groups[index].second - groups[index].first);
}

Pattern::Match Pattern::match(std::string_view subject, std::size_t start) const {
  Match result;
  if (start > subject.size()) return result;
  const auto block = match_data();
  pcre2_match_data* data = block.get();
  int count = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                          start, 0, data, nullptr);
  // Negative means no match or an error, and zero means the block had too few pairs; all of these
  // read as not found.
  if (count <= 0) return result;
  result.found = true;
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  std::uint32_t pairs = pcre2_get_ovector_count(data);
  std::uint32_t groups = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
  // The loop runs to the pattern's group count, not to `count`, which stops at the last group set:
  // (a)|(b) on "a" returns 2, yet three entries are stored, the last one unset.
  for (std::uint32_t i = 0; i <= groups && i < pairs; ++i) {
    bool unset = ovector[2 * i] == PCRE2_UNSET;
    result.groups.emplace_back(unset ? std::string_view::npos : ovector[2 * i],
                               unset ? std::string_view::npos : ovector[2 * i + 1]);
  }
  return result;
}

std::string Pattern::replace_all(std::string_view subject, std::string_view replacement) const {
  std::string out;
  std::size_t position = 0;
  std::size_t copied = 0;
  while (position <= subject.size()) {
    Match found = match(subject, position);
    if (!found.found) break;
    auto [begin, end] = found.groups[0];
    out.append(subject.substr(copied, begin - copied));
    out.append(replacement);
    copied = end;
    // For x* on "ab" with "-", each empty match adds the replacement and then the byte after it,
    // giving "-a-b-".
    if (end == begin) {
      // An empty match moves on by one byte so the loop always ends.
      if (end < subject.size()) out.push_back(subject[end]);
      copied = end + 1;
      position = end + 1;
    } else {
      position = end;
    }
  }
  // After an empty match at the very end `copied` is one past the size, where substr would throw.
  if (copied < subject.size()) out.append(subject.substr(copied));
  return out;
}

}  // namespace ferrow
