/*
 * Finds a media type from the ending of a path with a fixed table; the file itself is never
 * opened.
 */
#include "base/media_types.hpp"

#include <utility>
#include <vector>

#include "base/utf8.hpp"

namespace ferrow {

std::string media_type_for_path(std::string_view path) {
  static const std::vector<std::pair<std::string_view, std::string_view>> types = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},
      {"jfif", "image/jpeg"},
      {"png", "image/png"},
      {"apng", "image/apng"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"avif", "image/avif"},
      {"jxl", "image/jxl"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"opus", "audio/opus"},
      {"wav", "audio/wav"},
      {"flac", "audio/flac"},
      {"m4a", "audio/mp4"},
      {"aac", "audio/aac"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"webm", "video/webm"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"avi", "video/x-msvideo"},
  };
  // Both kinds of slash end a folder name, so a dot in a folder is not taken for an extension:
  // "my.pics/cat" has none.
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".png" gives an empty result.
  if (dot == std::string_view::npos || dot == 0) return {};
  // The table holds lower-case keys only, so "cat.JPG" is looked up as "jpg". A name ending in a
  // dot gives an empty extension, which matches no entry.
  std::string extension = utf8::ascii_lower(name.substr(dot + 1));
  for (const auto& [known, type] : types)
    if (known == extension) return std::string(type);
  return {};
}

}  // namespace ferrow
