/*
 * Downloads an image over http or https and has the Tesseract program read the English text in it.
 * The two steps are separate calls joined by the caller: download_image returns the bytes in
 * memory, and recognise_image_text writes them to a temporary file for the program and captures
 * what it prints. Both block until done or timed out, so they belong on a worker thread. Failures
 * are thrown with messages fit to show the user.
 */
#include "integrations/image_text.hpp"

#include <curl/curl.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "platform/spawn.hpp"

namespace ferrow {

namespace {

constexpr const char* OCR_PROGRAM = "tesseract";
constexpr std::size_t MAX_OCR_TEXT_BYTES = 1024 * 1024;

struct Download {
  std::string bytes;
  std::uint64_t limit = 0;
  bool too_large = false;
};

// libcurl calls this for each piece of the body. The limit is inclusive and tested before the
// piece is kept: with a limit of 10 and 8 bytes held, 2 more are taken, but 3 more end the
// transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t length = size * count;
  if (download->bytes.size() + length > download->limit) {
    download->too_large = true;
    return 0;  // ends the transfer
  }
  download->bytes.append(data, length);
  return length;
}

#ifndef _WIN32
// A private temporary file, removed when this goes.
class TempImage {
 public:
  explicit TempImage(const std::string& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-ocr-XXXXXX").string();
    // mkstemp replaces the X characters in place, so it needs the writable buffer, and `pattern`
    // holds the real name only after the call.
    const int fd = ::mkstemp(pattern.data());  // 0600
    if (fd < 0) throw std::runtime_error("Could not keep the image for reading.");
    path_ = pattern;
    std::size_t written = 0;
    while (written < bytes.size()) {
      // write may take fewer bytes than asked for, so the loop goes on from where the last call
      // stopped.
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) {
        ::close(fd);
        throw std::runtime_error("Could not keep the image for reading.");
      }
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~TempImage() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(path_, ignored);
  }
  // A copy would remove the same path, possibly while the other object still needs the file.
  TempImage(const TempImage&) = delete;
  TempImage& operator=(const TempImage&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
#endif

}  // namespace

// Searches the path anew on each call, so a program installed meanwhile is found. It does not tell
// whether the English language data is there.
bool image_text_available() { return platform::find_on_path(OCR_PROGRAM).has_value(); }

std::string download_image(const std::string& url, std::uint64_t max_bytes,
                           double timeout_seconds) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("Could not download the image.");
  Download download;
  download.limit = max_bytes;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // libcurl wants milliseconds, so 30 seconds become 30000. The limit spans the whole transfer,
  // redirects included.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_seconds * 1000));
  // Keeps libcurl from using signals for timeouts, which do not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "FerrowSocial proof of concept");
  const CURLcode code = curl_easy_perform(h);
  // Tested before `code`, because the transfer that on_body ended would otherwise be reported as a
  // general write error.
  if (download.too_large) throw std::runtime_error("The image is too large to read.");
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A libcurl built for HTTP alone (the Windows one) cannot even parse a redirect to another
  // scheme, and calls it malformed.
  const bool redirected_elsewhere = code == CURLE_URL_MALFORMAT && status >= 300 && status < 400;
  if (code == CURLE_UNSUPPORTED_PROTOCOL || redirected_elsewhere)
    throw std::runtime_error("Only images at http or https addresses can be read.");
  if (code != CURLE_OK)
    throw std::runtime_error(std::string("Could not download the image. ") +
                             curl_easy_strerror(code));
  if (status < 200 || status >= 300)
    throw std::runtime_error("Could not download the image. HTTP Error " + std::to_string(status) +
                             ".");
  // The string belongs to the curl handle and stays null when the server sent no media type, which
  // is refused like a wrong one.
  const char* type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
  if (!type || utf8::ascii_lower(trim(type)).rfind("image/", 0) != 0)
    throw std::runtime_error("The address does not give an image.");
  // `bytes` is a member, not a local variable, so without the move the whole image would be
  // copied.
  return std::move(download.bytes);
}

std::string recognise_image_text(const std::string& image_bytes) {
#ifdef _WIN32
  (void)image_bytes;
  throw std::runtime_error("Text recognition is not available on this system.");
#else
  // Must stay alive until the program has finished, since its destructor removes the file.
  TempImage file(image_bytes);
  const std::string text =
      trim(platform::run_and_capture({OCR_PROGRAM, file.path().string(), "stdout", "-l", "eng"},
                                     MAX_OCR_TEXT_BYTES, OCR_TIMEOUT_SECONDS));
  if (text.empty()) throw std::runtime_error("No text was found in the image.");
  // Bytes that are not valid UTF-8 are repaired rather than refused, so one bad character does not
  // lose the whole text.
  return utf8::is_valid(text) ? text : utf8::sanitize(text);
#endif
}

std::string image_text_view(const std::string& text) {
  // Appended in steps: GCC 12 warns on the joined temporaries under -Warray-bounds.
  std::string view = IMAGE_TEXT_NOTE;
  view.append("\n\n");
  view.append(text);
  return view;
}

}  // namespace ferrow
