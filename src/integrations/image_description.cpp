/*
 * Asks the OpenAI Responses API to describe one image and returns the trimmed text. Each request
 * first reads the key from an ini file, decodes it if it carries the encoded prefix, then posts a
 * JSON body and picks the text out of the reply. The key is not cached, so a changed file counts
 * from the next request. Failures travel as exceptions, and the wording of key failures steers
 * what the caller in integrations.cpp does next.
 */
#include "integrations/image_description.hpp"

#include <ini.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/crypto.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "net/http.hpp"

namespace ferrow {

namespace {

// The section, and the key inside it matched in any case, are both "APIKey".
constexpr std::string_view KEY_SECTION = "APIKey";

// The fixed prefix is a contract: Integrations::describe_image_worker looks for "OpenAI API key "
// at the start of an error to decide whether to offer text recognition.
[[noreturn]] void key_error(const char* what) {
  throw std::runtime_error(std::string("OpenAI API key ") + what);
}

struct KeyScan {
  bool has_key = false;
  std::string value;
};

int on_ini_entry(void* user, const char* section, const char* name, const char* value) {
  auto* scan = static_cast<KeyScan*>(user);
  if (std::string_view(section) == KEY_SECTION && utf8::ascii_lower(name) == "apikey") {
    scan->has_key = true;
    // A later duplicate entry overwrites an earlier one. inih can be built to pass null for a name
    // without a value, and a std::string must not be made from null.
    scan->value = value ? value : "";
  }
  // Nonzero tells inih that the entry was handled; zero would be counted as an error.
  return 1;
}

// inih reports only entries, so a section header without any is looked for by hand.
bool has_section(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (trim(line) == "[" + std::string(KEY_SECTION) + "]") return true;
  return false;
}

std::string strip_both_ends(std::string value, char quote) {
  while (!value.empty() && value.front() == quote) value.erase(0, 1);
  while (!value.empty() && value.back() == quote) value.pop_back();
  return value;
}

std::string base64_decode_padded(std::string text) {
  while (text.size() % 4 != 0) text += '=';
  if (text.empty()) key_error("could not be decoded.");
  std::size_t fill = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++fill;
      continue;
    }
    // A fill character in the middle, or a character outside the standard alphabet.
    if (fill > 0 || !(std::isalnum(c) || c == '+' || c == '/')) key_error("could not be decoded.");
  }
  // A length one over a multiple of four cannot be base64: five characters get three fills and are
  // refused here.
  if (fill > 2) key_error("could not be decoded.");
  std::optional<std::string> out = base64_decode_block(text);
  if (!out || out->size() < fill) key_error("could not be decoded.");
  // The block decoder's output still counts a byte for each fill character, so that many are cut
  // off: "YWI" becomes "YWI=", decodes to three bytes and leaves "ab".
  return out->substr(0, out->size() - fill);
}

}  // namespace

std::filesystem::path openai_access_ini(const std::filesystem::path& data_root) {
  return data_root / "chat" / "Access.ini";
}

std::string decode_openai_api_key(std::string_view written) {
  // Trimmed again after each strip, so quotes with spaces inside them are ignored too.
  std::string value = trim(strip_both_ends(trim(strip_both_ends(trim(written), '"')), '\''));
  std::string compact;
  for (unsigned char c : value)
    if (!std::isspace(c)) compact += static_cast<char>(c);
  // The prefix is matched in upper case only, and after inner white space is gone, so a key broken
  // up by spaces is still recognised. Without the prefix the value is the key as it stands.
  if (compact.rfind("QZ", 0) != 0) return compact;
  std::string decoded = base64_decode_padded(compact.substr(2));
  if (!utf8::is_valid(decoded)) key_error("could not be decoded.");
  if (decoded.rfind("\xEF\xBB\xBF", 0) == 0) decoded.erase(0, 3);
  return trim(decoded);
}

std::string read_openai_api_key(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) key_error("file is missing.");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // A byte order mark would otherwise stick to the first line and hide a section header there from
  // has_section.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (!has_section(text)) key_error("section is missing.");
  KeyScan scan;
  ini_parse_string(text.c_str(), on_ini_entry, &scan);
  // A section without the key entry ends here too, with the same message as a blank value.
  if (!scan.has_key || trim(scan.value).empty()) key_error("is empty.");
  return decode_openai_api_key(scan.value);
}

std::string response_output_text(const Json& reply) {
  const Json& direct = member(reply, "output_text");
  // A string here wins even when it is blank; `output` is then not looked at.
  if (direct.is_string()) return trim(direct.get<std::string>());
  std::vector<std::string> texts;
  const Json& output = member(reply, "output");
  if (output.is_array())
    for (const Json& item : output) {
      const Json& content = member(item, "content");
      if (!content.is_array()) continue;
      for (const Json& part : content) {
        const Json& text = member(part, "text");
        if (part.is_object() && text.is_string()) texts.push_back(text.get<std::string>());
      }
    }
  return trim(join(texts, "\n"));
}

Json image_description_request(const std::string& image_url, std::string_view model) {
  Json text_part = Json::object();
  text_part["type"] = "input_text";
  text_part["text"] = std::string(OPENAI_IMAGE_PROMPT);
  Json image_part = Json::object();
  image_part["type"] = "input_image";
  image_part["image_url"] = image_url;
  Json message = Json::object();
  message["role"] = "user";
  message["content"] = Json::array({text_part, image_part});
  Json request = Json::object();
  request["model"] = std::string(model);
  request["input"] = Json::array({message});
  return request;
}

std::string describe_image_with_openai(const ImageDescriptionService& service,
                                       const std::string& image_url) {
  // Read before anything is sent, so a missing or damaged key fails without network traffic.
  const std::string key = read_openai_api_key(service.key_file);
  std::string base = trim(service.api_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const Json reply = http_json_request(base + "/v1/responses", "POST", key,
                                       image_description_request(image_url, service.model),
                                       std::nullopt, service.timeout_seconds);
  // A reply that is not a JSON object is treated like one without text, so callers never get an
  // empty description.
  const std::string text = reply.is_object() ? response_output_text(reply) : std::string();
  if (text.empty()) throw std::runtime_error("No image description was returned.");
  return text;
}

}  // namespace ferrow
