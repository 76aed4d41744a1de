#include "ini.h"

#include <string>
#include <string_view>

namespace {

constexpr std::size_t max_line = 200;  // inih's default; longer lines are read in pieces

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// An inline comment starts at ";" that follows white space.
std::string_view cut_comment(std::string_view s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] == ';' && blank(s[i - 1])) return s.substr(0, i);
  return s;
}

}  // namespace

extern "C" int ini_parse_string(const char* string, ini_handler handler, void* user) {
  std::string_view rest(string);
  std::string section, previous_name;
  int line_number = 0, error = 0;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::size_t take = end == std::string_view::npos ? rest.size() : end + 1;
    if (take > max_line - 1) take = max_line - 1;
    std::string_view raw = rest.substr(0, take);
    rest.remove_prefix(take);
    ++line_number;
    if (line_number == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    const bool indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');
    std::string_view line = trim(raw);
    int failed = 0;
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      // comment or blank line
    } else if (!previous_name.empty() && indented) {
      std::string value(trim(cut_comment(line)));
      if (!handler(user, section.c_str(), previous_name.c_str(), value.c_str())) failed = 1;
    } else if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) {
        failed = 1;
      } else {
        section = std::string(line.substr(1, close - 1));
        previous_name.clear();
      }
    } else {
      line = cut_comment(line);
      const std::size_t delimiter = line.find_first_of("=:");
      if (delimiter == std::string_view::npos) {
        failed = 1;
      } else {
        previous_name = std::string(trim(line.substr(0, delimiter)));
        std::string value(trim(line.substr(delimiter + 1)));
        if (!handler(user, section.c_str(), previous_name.c_str(), value.c_str())) failed = 1;
      }
    }
    if (failed && !error) error = line_number;
  }
  return error;
}
