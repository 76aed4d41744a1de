// Reading the text in an image: the download's limits against a loopback server, and Tesseract
// on a small generated PNG.
#include "integrations/image_text.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/spawn.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

// Returning a fixed text when nothing is thrown lets a missing error show up as a plain mismatch.
// Exceptions not derived from runtime_error pass through.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

TEST(ImageText, DownloadIsLimitedToWebImages) {
  testing::TestServer server;
  // The length of 10 counts \x89 as one byte; the comparison below is of raw bytes.
  server.on("GET", "/a.png",
            testing::ScriptedResponse{200, std::string("\x89PNG-bytes", 10), "image/png"});
  server.on("GET", "/page", testing::ScriptedResponse{200, "<html></html>", "text/html"});
  server.on("GET", "/gone.png", testing::ScriptedResponse{404, "", "image/png"});
  // The first address is an allowed one, so the rule on http and https must also be applied to the
  // target of a redirect.
  server.on("GET", "/moved",
            testing::ScriptedResponse{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}});
  EXPECT_EQ(download_image(server.url() + "/a.png"), std::string("\x89PNG-bytes", 10));
  // The body has 10 bytes and the limit is 4.
  EXPECT_EQ(error_of([&] { download_image(server.url() + "/a.png", 4); }),
            "The image is too large to read.");
  // The status is 200 here, so it is the content type that decides.
  EXPECT_EQ(error_of([&] { download_image(server.url() + "/page"); }),
            "The address does not give an image.");
  // The type says image/png, yet the status is what gets reported.
  EXPECT_EQ(error_of([&] { download_image(server.url() + "/gone.png"); }),
            "Could not download the image. HTTP Error 404.");
  for (const std::string& url : {std::string("file:///etc/passwd"), server.url() + "/moved"})
    EXPECT_EQ(error_of([&] { download_image(url); }),
              "Only images at http or https addresses can be read.")
        << url;
}

TEST(ImageText, TesseractReadsTheWordsOfAGeneratedImage) {
  // Both programs come from the system, so the test is skipped where either is absent.
  if (!image_text_available() || !platform::find_on_path("pango-view"))
    GTEST_SKIP() << "tesseract or pango-view is not installed";
  testing::TempDir dir;
  const auto png = dir / "words.png";
  const std::string command =
      "pango-view --no-display --font 'DejaVu Sans 36' --text 'Ferrow reads words' -o '" +
      png.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(png, std::ios::binary);
  // The function takes the bytes of the image and not a path, so the whole file is read into
  // memory.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The comparison is exact, so the line end Tesseract puts after its text has to be removed.
  EXPECT_EQ(recognise_image_text(bytes.str()), "Ferrow reads words");
  EXPECT_EQ(error_of([] { recognise_image_text("not an image"); }), "tesseract failed.");
}

}  // namespace
}  // namespace ferrow
