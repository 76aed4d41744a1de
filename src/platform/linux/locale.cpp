/*
 * Reads the short date pattern and the month names from the user's time locale. Each call creates
 * a locale object of its own and frees it before returning.
 */
#include "platform/locale.hpp"

#include <langinfo.h>
#include <locale.h>

#include "base/utf8.hpp"

namespace ferrow::platform {
namespace {

// The time locale named by the environment, independent of the process-wide locale.
locale_t user_time_locale() {
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  // The environment may name a locale that is not installed; "C" then takes its place.
  if (!locale) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::string short_date_pattern() {
  locale_t locale = user_time_locale();
  if (!locale) return {};
  const char* format = nl_langinfo_l(D_FMT, locale);
  // The text belongs to the locale object, so the pattern is built before freelocale.
  std::string pattern = format ? short_date_pattern_from_strftime(format) : std::string();
  freelocale(locale);
  return pattern;
}

std::array<std::string, 12> month_names() {
  std::array<std::string, 12> names;
  locale_t locale = user_time_locale();
  for (int i = 0; i < 12; ++i) {
    // MON_1 to MON_12 are consecutive; without a locale all twelve names stay empty.
    const char* name = locale ? nl_langinfo_l(static_cast<nl_item>(MON_1 + i), locale) : nullptr;
    names[i] = name ? utf8::sanitize(name) : "";
  }
  if (locale) freelocale(locale);
  return names;
}

}  // namespace ferrow::platform
