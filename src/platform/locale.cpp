/*
 * Translates a strftime date format into a d/M/y pattern in one left-to-right pass, copying
 * literal text and replacing the conversions it knows.
 */
#include "platform/locale.hpp"

namespace ferrow::platform {

std::string short_date_pattern_from_strftime(const std::string& format) {
  std::string pattern;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A '%' that ends the text is copied as it stands, which keeps the format[++i] below in range.
    if (format[i] != '%' || i + 1 == format.size()) {
      pattern.push_back(format[i]);
      continue;
    }
    char conversion = format[++i];
    // One modifier is skipped and has no effect: "%-d" gives "dd", just as "%d" does.
    if (conversion == 'E' || conversion == 'O' || conversion == '-' || conversion == '_' ||
        conversion == '0') {
      if (i + 1 == format.size()) break;
      conversion = format[++i];
    }
    switch (conversion) {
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
      // Other conversions add nothing, but the text around them stays: "%a %d" gives " dd".
      default:
        break;
    }
  }
  return pattern;
}

}  // namespace ferrow::platform
