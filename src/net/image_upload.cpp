/*
 * Tests a file against an ImageRule in a fixed order, existence, then media type, then size, and
 * words the first failure as a sentence for the user. The refusal text doubles as the verdict:
 * empty means accepted, and checked_image_type turns a non-empty one into an exception.
 */
#include "net/image_upload.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/media_types.hpp"
#include "net/http.hpp"

namespace ferrow {
namespace {

// "image/jpeg" -> "JPEG"; the names joined as "PNG, GIF or JPEG".
std::string type_names(const std::vector<std::string>& types) {
  std::string text;
  for (std::size_t i = 0; i < types.size(); ++i) {
    // A type without a slash is kept whole: find gives npos, and npos + 1 wraps to 0.
    std::string name = types[i].substr(types[i].find('/') + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "WEBP") name = "WebP";
    if (i > 0) text += i + 1 == types.size() ? " or " : ", ";
    text += name;
  }
  return text;
}

}  // namespace

std::string image_upload_refusal(const std::string& path, const ImageRule& rule) {
  const std::filesystem::path file = std::filesystem::u8path(path);
  const std::u8string wide = file.filename().u8string();
  const std::string name(wide.begin(), wide.end());
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(file, ec))
    return "The image " + name + " could not be found.";
  const std::string type = media_type_for_path(path);
  if (std::find(rule.media_types.begin(), rule.media_types.end(), type) == rule.media_types.end())
    return name + " is not a " + type_names(rule.media_types) + " image.";
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // On failure file_size returns the largest uintmax_t, so ec has to be tested before the
  // comparison, or an unreadable file would be reported as too large.
  if (ec) return "The image " + name + " could not be read.";
  if (size > rule.max_bytes) {
    std::string shown = human_size(size), limit = human_size(rule.max_bytes);
    // Just over the limit both round alike: the exact counts say what is wrong.
    if (shown == limit) {
      // A file of 1000001 bytes under a limit of 1000000 takes this branch if both round to the
      // same text.
      shown = std::to_string(size) + " bytes";
      limit = std::to_string(rule.max_bytes) + " bytes";
    }
    return name + " is " + shown + ", over the limit of " + limit + ".";
  }
  return {};
}

std::string checked_image_type(const std::string& path, const ImageRule& rule) {
  const std::string refusal = image_upload_refusal(path, rule);
  if (!refusal.empty()) throw std::invalid_argument(refusal);
  return media_type_for_path(path);
}

}  // namespace ferrow
