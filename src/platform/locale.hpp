#pragma once
// The user's regional date conventions.

#include <array>
#include <string>

namespace ferrow::platform {

// The user's short-date pattern in the "dd/MM/yyyy" style (d, M and y letters), or empty text
// when the system has none.
std::string short_date_pattern();
// A strftime date format ("%d.%m.%Y") rewritten in that style ("dd.MM.yyyy").
std::string short_date_pattern_from_strftime(const std::string& format);
// Full month names (January first) in the user's time locale.
std::array<std::string, 12> month_names();

}  // namespace ferrow::platform
