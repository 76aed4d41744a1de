#include "platform/locale.hpp"

#include <langinfo.h>
#include <locale.h>

#include "base/utf8.hpp"

namespace ferrow::platform {
namespace {

// The time locale named by the environment, independent of the process-wide locale.
locale_t user_time_locale() {
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!locale) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::string short_date_pattern_from_strftime(const std::string& format) {
  std::string pattern;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      pattern.push_back(format[i]);
      continue;
    }
    char spec = format[++i];
    if (spec == 'E' || spec == 'O' || spec == '-' || spec == '_' || spec == '0') {
      if (i + 1 == format.size()) break;
      spec = format[++i];
    }
    switch (spec) {
      case 'd':
        pattern += "dd";
        break;
      case 'e':
        pattern += "d";
        break;
      case 'm':
        pattern += "MM";
        break;
      case 'b':
      case 'h':
        pattern += "MMM";
        break;
      case 'B':
        pattern += "MMMM";
        break;
      case 'y':
        pattern += "yy";
        break;
      case 'Y':
      case 'C':
      case 'G':
        pattern += "yyyy";
        break;
      case 'D':
        pattern += "MM/dd/yy";
        break;
      case 'F':
        pattern += "yyyy-MM-dd";
        break;
      case '%':
        pattern.push_back('%');
        break;
      default:
        break;
    }
  }
  return pattern;
}

std::string short_date_pattern() {
  locale_t locale = user_time_locale();
  if (!locale) return {};
  const char* format = nl_langinfo_l(D_FMT, locale);
  std::string pattern = format ? short_date_pattern_from_strftime(format) : std::string();
  freelocale(locale);
  return pattern;
}

std::array<std::string, 12> month_names() {
  std::array<std::string, 12> names;
  locale_t locale = user_time_locale();
  for (int i = 0; i < 12; ++i) {
    const char* name = locale ? nl_langinfo_l(static_cast<nl_item>(MON_1 + i), locale) : nullptr;
    names[i] = name ? utf8::sanitize(name) : "";
  }
  if (locale) freelocale(locale);
  return names;
}

}  // namespace ferrow::platform
