#pragma once
// The text visible in an image, read by Tesseract OCR: the help "Describe Image" still gives
// without an access key or a network path to the description service.

#include <cstdint>
#include <string>

namespace ferrow {

inline constexpr std::uint64_t MAX_OCR_IMAGE_BYTES = 20 * 1024 * 1024;
inline constexpr double OCR_DOWNLOAD_TIMEOUT_SECONDS = 30;
inline constexpr double OCR_TIMEOUT_SECONDS = 60;
inline constexpr const char* IMAGE_TEXT_TITLE = "Text in image";
inline constexpr const char* IMAGE_TEXT_LABEL = "Recognised text, not a description";
inline constexpr const char* IMAGE_TEXT_NOTE =
    "This is the text recognised in the image, not a description of it.";

// Whether the recognition program is installed.
bool image_text_available();

// The image's bytes: only http and https (redirects too), at most `max_bytes`, and an answer
// whose media type is an image. Throws std::runtime_error otherwise.
std::string download_image(const std::string& url, std::uint64_t max_bytes = MAX_OCR_IMAGE_BYTES,
                           double timeout_seconds = OCR_DOWNLOAD_TIMEOUT_SECONDS);

// The English text Tesseract reads in the image, trimmed; the image goes through a private
// temporary file that is removed again. Throws when nothing is found or recognition fails.
std::string recognise_image_text(const std::string& image_bytes);

// What the text window shows: the note, a blank line, the text.
std::string image_text_view(const std::string& text);

}  // namespace ferrow
