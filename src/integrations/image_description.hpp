#pragma once
// Describing an image of a post through the OpenAI Responses API. The access key belongs to the
// companion suite: it is read from its file on every request and never logged or shown.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace ferrow {

inline constexpr std::string_view OPENAI_IMAGE_MODEL = "gpt-4.1-mini";
inline constexpr std::string_view OPENAI_API_URL = "https://api.openai.com";
inline constexpr std::string_view OPENAI_IMAGE_PROMPT =
    "Describe this image clearly for a blind screen reader user. Include any visible text.";
inline constexpr double OPENAI_TIMEOUT_SECONDS = 90;

// chat/Access.ini under the companion data root.
std::filesystem::path openai_access_ini(const std::filesystem::path& data_root);

// The key from the file (plain, or "QZ" and base64). Throws std::runtime_error with
// "OpenAI API key file is missing.", "... section is missing.", "... is empty." or
// "... could not be decoded."
std::string read_openai_api_key(const std::filesystem::path& file);
// The value as written in the file, cleaned and decoded.
std::string decode_openai_api_key(std::string_view value);

// `output_text`, else the text parts of `output` joined by line feeds; trimmed, maybe empty.
std::string response_output_text(const Json& reply);

Json image_description_request(const std::string& image_url, std::string_view model);

struct ImageDescriptionService {
  std::string api_url = std::string(OPENAI_API_URL);  // "/v1/responses" is added
  std::string model = std::string(OPENAI_IMAGE_MODEL);
  std::filesystem::path key_file;
  double timeout_seconds = OPENAI_TIMEOUT_SECONDS;
};

// The description; key, network and HTTP errors pass on, an empty answer is
// "No image description was returned."
std::string describe_image_with_openai(const ImageDescriptionService& service,
                                       const std::string& image_url);

}  // namespace ferrow
