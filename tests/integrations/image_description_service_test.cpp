// The description request against a loopback stand-in of the Responses API.
#include <fstream>

#include <gtest/gtest.h>

#include "integrations/image_description.hpp"
#include "net/http.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

// Each test gets its own server, key file and service, so a changed model, timeout or deleted key
// stays within that test.
class DescribeImage : public ::testing::Test {
 protected:
  DescribeImage() {
    // The trailing slash is deliberate: the server only has scripts for "/v1/responses", so the
    // client must join the two without doubling the slash.
    service_.api_url = server_.url() + "/";
    service_.key_file = openai_access_ini(dir_.path());
    std::filesystem::create_directories(service_.key_file.parent_path());
    // The quotes are part of the file, so they have to be dropped before the QZ prefix can be
    // recognised and the rest decoded.
    std::ofstream(service_.key_file) << "[APIKey]\nAPIKey = \"QZc2stc2VjcmV0\"\n";  // sk-secret
  }
  testing::TempDir dir_;
  testing::TestServer server_;
  ImageDescriptionService service_;
};

// The first reply carries output_text, which comes back trimmed. The second has only output parts,
// which are joined with a line break.
TEST_F(DescribeImage, SendsTheRequestAndReadsEitherReply) {
  server_.on("POST", "/v1/responses",
             testing::ScriptedResponse{200, R"({"output_text": " A dog. "})"});
  EXPECT_EQ(describe_image_with_openai(service_, "https://files.example/dog.png"), "A dog.");
  const testing::RecordedRequest request = server_.last();
  EXPECT_EQ(request.header("Authorization"), "Bearer sk-secret");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), std::string(USER_AGENT));
  // Both sides are compared as parsed JSON, so key order and spacing in the body do not matter.
  const Json expected = Json::parse(R"({
    "model": "gpt-4.1-mini",
    "input": [{"role": "user", "content": [
      {"type": "input_text",
       "text": "Describe this image clearly for a blind screen reader user. Include any visible text."},
      {"type": "input_image", "image_url": "https://files.example/dog.png"}]}]})");
  EXPECT_EQ(Json::parse(request.body), expected);

  // A model set on the service replaces the default name in the request.
  service_.model = "llava";
  server_.on("POST", "/v1/responses",
             testing::ScriptedResponse{
                 200, R"({"output": [{"content": [{"text": "One."}, {"text": "Two."}]}]})"});
  EXPECT_EQ(describe_image_with_openai(service_, "https://files.example/dog.png"), "One.\nTwo.");
  EXPECT_EQ(text_field(Json::parse(server_.last().body), "model"), "llava");
}

TEST_F(DescribeImage, FailuresPassOn) {
  // Both replies have status 200 and are valid JSON but hold no text, so the error has to come
  // from reading the reply and not from the transport.
  server_.on("POST", "/v1/responses", testing::ScriptedResponse{200, R"({"output": []})"});
  server_.on("POST", "/v1/responses", testing::ScriptedResponse{200, R"(["not", "an object"])"});
  for (int i = 0; i < 2; ++i) {
    try {
      describe_image_with_openai(service_, "https://files.example/a.png");
      // FAIL returns from the test, so the cases further down do not run if this call wrongly
      // succeeds.
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "No image description was returned.");
    }
  }

  // The answer's body may quote the key; only the status reaches the user.
  server_.on(
      "POST", "/v1/responses",
      testing::ScriptedResponse{401, R"({"error": {"message": "Incorrect API key sk-secret"}})"});
  try {
    describe_image_with_openai(service_, "https://files.example/a.png");
    FAIL();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(std::string(error.what()).find("sk-secret"), std::string::npos);
  }

  // The reply is held back for 3 seconds against a timeout of 1, so the client gives up first and
  // reports a network error rather than an HTTP status.
  server_.on("POST", "/v1/responses",
             testing::ScriptedResponse{200,
                                       R"({"output_text": "late"})",
                                       "application/json",
                                       {},
                                       std::chrono::milliseconds(3000)});
  service_.timeout_seconds = 1;
  EXPECT_THROW(describe_image_with_openai(service_, "https://files.example/a.png"), NetworkError);

  // The same service object worked with this file before, so this also shows that the key is read
  // for each call and not kept.
  std::filesystem::remove(service_.key_file);
  // Counted before the call, because the server has already recorded the earlier requests.
  const std::size_t before = server_.requests().size();
  EXPECT_THROW(describe_image_with_openai(service_, "https://files.example/a.png"),
               std::runtime_error);
  EXPECT_EQ(server_.requests().size(), before);  // nothing is sent without a key
}

}  // namespace
}  // namespace ferrow
