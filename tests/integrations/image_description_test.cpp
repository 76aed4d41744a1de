/*
 * Checks how the API key is read from its ini file and how the description is picked out of a
 * reply. Both tests run a table of inputs against one function, without any network. The key cases
 * are written one after another over the same file, and each must either return a key or throw one
 * exact message. The reply cases pass parsed JSON straight in and always expect a string, empty
 * when there is no usable text.
 */
#include "integrations/image_description.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "base/crypto.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

TEST(OpenAiKey, FileForms) {
  const std::string encoded = base64_encode("sk-test-é1");  // "c2stdGVzdC3DqTE=" with one fill
  ASSERT_EQ(encoded.back(), '=');
  // The same text without its base64 fill character, which must decode to the same key.
  const std::string unfilled = encoded.substr(0, encoded.find('='));
  struct Case {
    std::string file;
    std::string key;  // empty: `error`
    std::string error;
  };
  // A value that starts with QZ is base64 after those two letters, and other values are taken as
  // they are. Quotes and blanks are removed, inner ones too, so " 'sk-a b\tc' " gives sk-abc.
  // Decoded text loses a byte order mark and outer blanks, and must be UTF-8. QZ with nothing
  // after it is a decoding error, not an empty key.
  const std::vector<Case> cases = {
      {"[APIKey]\nAPIKey = sk-plain\n", "sk-plain", ""},
      {"\xEF\xBB\xBF[APIKey]\napikey=sk-bom\n", "sk-bom", ""},
      {"[APIKey]\nAPIKey = QZ" + encoded + "\n", "sk-test-é1", ""},
      {"[APIKey]\nAPIKey = QZ" + unfilled + "\n", "sk-test-é1", ""},
      {"[APIKey]\nAPIKey = \" 'sk-a b\tc' \"\n", "sk-abc", ""},
      {"[APIKey]\nAPIKey = 'QZ" + unfilled.substr(0, 4) + " " + unfilled.substr(4) + "'\n",
       "sk-test-é1", ""},
      {"[APIKey]\nAPIKey = QZ" + base64_encode("\xEF\xBB\xBF  sk-x \n") + "\n", "sk-x", ""},
      {"[Other]\nAPIKey = sk\n", "", "OpenAI API key section is missing."},
      {"", "", "OpenAI API key section is missing."},
      {"[APIKey]\n", "", "OpenAI API key is empty."},
      {"[APIKey]\nAPIKey =   \n", "", "OpenAI API key is empty."},
      {"[APIKey]\nOther = sk\n", "", "OpenAI API key is empty."},
      {"[APIKey]\nAPIKey = QZ***not base64***\n", "", "OpenAI API key could not be decoded."},
      {"[APIKey]\nAPIKey = QZa\n", "", "OpenAI API key could not be decoded."},
      {"[APIKey]\nAPIKey = QZ\n", "", "OpenAI API key could not be decoded."},
      {"[APIKey]\nAPIKey = QZ" + base64_encode("\xff\xfe") + "\n", "",
       "OpenAI API key could not be decoded."},
  };
  testing::TempDir dir;
  const auto file = openai_access_ini(dir.path());
  EXPECT_EQ(file, dir / "chat" / "Access.ini");
  // Nothing has been created yet, so this must be tried before the loop writes the file.
  try {
    read_openai_api_key(file);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "OpenAI API key file is missing.");
  }
  std::filesystem::create_directories(file.parent_path());
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file;
    try {
      // A wrong outcome fails either way: an unexpected exception is compared with an empty error
      // text, and an unexpected return leaves c.error non-empty for the next check.
      EXPECT_EQ(read_openai_api_key(file), c.key) << c.file;
      EXPECT_TRUE(c.error.empty()) << c.file;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.error) << c.file;
    }
  }
}

TEST(OpenAiReply, OutputTextOrParts) {
  // An output_text that is present wins even when empty, so "ignored" is not used. In the mixed
  // reply the loose string, the number 5, the item 7 and the content "x" are skipped, which leaves
  // three lines.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"output_text": "  A cat on a mat. \n"})", "A cat on a mat."},
      {R"({"output_text": "", "output": [{"content": [{"text": "ignored"}]}]})", ""},
      {R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "First."},
           "loose", {"text": 5}, {"text": "Second."}]}, 7, {"content": "x"},
           {"content": [{"text": "Third."}]}]})",
       "First.\nSecond.\nThird."},
      {R"({"output_text": 12})", ""},
      {R"({"output": {}})", ""},
      {R"([1, 2])", ""},
  };
  for (const auto& [reply, text] : cases)
    EXPECT_EQ(response_output_text(Json::parse(reply)), text) << reply;
}

}  // namespace
}  // namespace ferrow
