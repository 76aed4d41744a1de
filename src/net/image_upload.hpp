#pragma once
// The checks an image passes before it is uploaded, so a file the service would refuse is
// refused here with its size and the limit, without sending a byte.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrow {

struct ImageRule {
  std::uint64_t max_bytes = 0;
  std::vector<std::string> media_types;  // accepted types, "image/png" ...
};

// Bluesky's blob limits: one megabyte (decimal) for post images and for profile images, and
// profile images only as PNG or JPEG.
inline const ImageRule BLUESKY_POST_IMAGE{1000000,
                                          {"image/jpeg", "image/png", "image/gif", "image/webp"}};
inline const ImageRule BLUESKY_PROFILE_IMAGE{1000000, {"image/jpeg", "image/png"}};
// Mastodon's avatar and header limit on current servers; an older server's smaller limit is
// reported by the server itself.
inline const ImageRule MASTODON_PROFILE_IMAGE{
    8 * 1024 * 1024, {"image/jpeg", "image/png", "image/gif", "image/webp"}};

// Why `path` cannot be uploaded under `rule`, or empty when it can.
std::string image_upload_refusal(const std::string& path, const ImageRule& rule);

// The media type of an acceptable image file; throws std::invalid_argument with the refusal.
std::string checked_image_type(const std::string& path, const ImageRule& rule);

}  // namespace ferrow
