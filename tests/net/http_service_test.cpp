/*
 * Checks the HTTP layer over loopback: what a request puts on the wire, how an answer becomes
 * JSON, and which exception with which wording a failure gives. Most cases talk to the recording
 * TestServer. RawServer sends fixed bytes where the exact wire form or an endless answer matters,
 * and SelfSignedServer runs openssl to offer a certificate that cannot be verified. Tests start
 * the servers they need and learn the port from them, so no port number is fixed. Transport
 * options outlast a test, so whoever changes them has to put them back, as AnswerLimit does.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include <curl/curl.h>

#include "base/files.hpp"
#include "net/http.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

// POSIX leaves this declaration to the program. SelfSignedServer passes it to posix_spawnp so that
// openssl runs with the environment of the test.
extern char** environ;

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestServer;

// Turns a failure into text that can be compared. A call that does not throw gives "no error",
// which then fails the comparison with the expected message.
template <typename Call>
std::string error_text(Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(HttpJson, GetSendsAgentAndTokenButNoBody) {
  TestServer server;
  server.on("GET", "/api/v1/x", ScriptedResponse{200, R"({"ok":true,"text":"caf\u00e9"})"});
  Json answer = http_json(server.url() + "/api/v1/x?a=1", "GET", "tok123");
  EXPECT_EQ(answer["text"], "café");
  auto request = server.last();
  EXPECT_EQ(request.query, "a=1");
  EXPECT_EQ(request.header("User-Agent"), "FerrowSocial proof of concept");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok123");
  // A GET without a form must not claim a content type; an absent header reads as an empty string.
  EXPECT_EQ(request.header("Content-Type"), "");
  EXPECT_EQ(request.body, "");
}

TEST(HttpJson, FormBodiesForEveryMethod) {
  TestServer server;
  server.otherwise([](const auto&) { return ScriptedResponse{200, "[1]"}; });
  // A list value repeats its key for each element: 7 and 8 become two pairs named account_ids[].
  FormData form{{"status", "é & ü"}, {"account_ids[]", std::vector<std::string>{"7", "8"}}};
  http_json(server.url() + "/p", "POST", "", form);
  auto post = server.last();
  EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.header("Authorization"), "");
  // Escaping works on UTF-8 bytes, so "é" becomes %C3%A9. A space becomes %20 rather than "+", and
  // the brackets in the key are escaped as well.
  EXPECT_EQ(post.body, "status=%C3%A9%20%26%20%C3%BC&account_ids%5B%5D=7&account_ids%5B%5D=8");
  EXPECT_EQ(post.param_values("account_ids[]"), (std::vector<std::string>{"7", "8"}));

  http_json(server.url() + "/d", "DELETE", "t",
            FormData{{"account_ids[]", FormValue(std::vector<std::string>{"7"})}});
  // DELETE must carry its form in the body just as POST does.
  auto del = server.last();
  EXPECT_EQ(del.method, "DELETE");
  EXPECT_EQ(del.body, "account_ids%5B%5D=7");
  EXPECT_EQ(del.header("Content-Type"), "application/x-www-form-urlencoded");

  // An empty form still says it is a form; no form at all sends no type.
  http_json(server.url() + "/e", "PUT", "t", FormData{});
  EXPECT_EQ(server.last().header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(server.last().body, "");
  http_json(server.url() + "/n", "POST", "t");
  EXPECT_EQ(server.last().method, "POST");
  EXPECT_EQ(server.last().header("Content-Type"), "");
  EXPECT_EQ(server.last().body, "");
}

TEST(HttpJson, EmptyBodiesAreNull) {
  TestServer server;
  // An empty body is no parse error, neither with 204 nor with a plain 200; both read as JSON
  // null.
  server.on("POST", "/a", ScriptedResponse{200, ""});
  server.on("DELETE", "/b", ScriptedResponse{204, ""});
  EXPECT_TRUE(http_json(server.url() + "/a", "POST").is_null());
  EXPECT_TRUE(http_json(server.url() + "/b", "DELETE").is_null());
}

TEST(HttpJson, ResponseHeadersAndLinks) {
  TestServer server;
  server.on(
      "GET", "/l",
      ScriptedResponse{200, "[]", "application/json", {{"Link", "<http://x/next>; rel=\"next\""}}});
  JsonResponse response = http_json_with_headers(server.url() + "/l");
  // Header names are looked up without regard to case: the server sends "Link", the test asks for
  // "LINK".
  EXPECT_EQ(response.headers.get("LINK"), "<http://x/next>; rel=\"next\"");
  EXPECT_EQ(link_header_url(&response.headers, "next"), "http://x/next");
  EXPECT_TRUE(response.body.is_array());
}

TEST(HttpJson, ErrorStatusCarriesEverything) {
  TestServer server;
  server.on(
      "GET", "/gone",
      ScriptedResponse{
          404, R"({"error":"Record not found"})", "application/json", {{"X-Request-Id", "r1"}}});
  server.on("POST", "/slow", ScriptedResponse{503, "busy", "text/plain"});
  try {
    http_json(server.url() + "/gone");
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), "HTTP Error 404: Not Found");
    // Status, reason, body and headers all travel in the exception, so a caller can still read the
    // server's JSON error after the throw.
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.reason(), "Not Found");
    EXPECT_EQ(error.body(), R"({"error":"Record not found"})");
    EXPECT_EQ(error.headers().get("x-request-id"), "r1");
  }
  // The body "busy" is not JSON, yet the status decides first: the caller gets the HTTP error and
  // not a complaint about unreadable text.
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/slow", "POST"); }),
            "HTTP Error 503: Service Unavailable");
}

TEST(HttpJson, UnreadableAnswersAndUnreachableServersReadWell) {
  TestServer server;
  server.on("GET", "/html", ScriptedResponse{200, "<html>hi</html>", "text/html"});
  // Byte E9 is "é" in Latin-1 but not valid UTF-8 before a quote, so it must give the message
  // about text, not the one about JSON.
  server.on("GET", "/latin1", ScriptedResponse{200, "\"caf\xe9\""});
  server.on("GET", "/slow",
            ScriptedResponse{200, "{}", "application/json", {}, std::chrono::milliseconds(1500)});
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/html"); }),
            "The answer from " + host +
                " could not be read: it is not JSON. Check that the address is right.");
  // One damaged post fails its page, and the message says where the answer broke.
  std::ifstream page(testing::fixtures_dir() + "/hostile/page_with_bad_post.json");
  // Reads the whole file as the body. If it could not be opened, the body would be empty, the call
  // would return null, and the prefix check below would fail on "no error".
  server.on("GET", "/page",
            ScriptedResponse{200, std::string(std::istreambuf_iterator<char>(page), {})});
  std::string page_error = error_text([&] { http_json(server.url() + "/page"); });
  // Compares only the start, so the byte position may move when the fixture file changes.
  EXPECT_TRUE(page_error.starts_with("The answer from " + host +
                                     " could not be read: it is not valid JSON at byte "))
      << page_error;
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/latin1"); }),
            "The answer from " + host + " could not be read: it is not valid UTF-8 text.");
  EXPECT_THROW(http_json(server.url() + "/html"), BadResponseError);
  // The call gives up after 0.3 seconds, well before the answer that comes after 1.5, and the
  // message rounds the time up to 1 second.
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/slow", "GET", "", std::nullopt, 0.3); }),
            "The server " + host + " did not answer within 1 second.");

  int closed_port = 0;
  {
    // Borrows a port number and closes the server at the end of the block, which leaves a port
    // where nothing listens and connections are refused.
    TestServer gone;
    closed_port = gone.port();
  }
  std::string closed = "127.0.0.1:" + std::to_string(closed_port);
  EXPECT_EQ(error_text([&] { http_json("http://" + closed + "/x"); }),
            "Could not connect to the server " + closed +
                ". It may be down, or the internet connection may be off.");
  EXPECT_THROW(http_json("http://" + closed + "/x"), NetworkError);
  EXPECT_EQ(error_text([&] { http_json("ftp://127.0.0.1/x"); }),
            "The address ftp://127.0.0.1/x does not begin with http:// or https://.");
}

TEST(HttpJsonRequest, JsonBodyHeadersAndAgentOverride) {
  TestServer server;
  server.on("POST", "/xrpc/a", ScriptedResponse{200, R"({"uri":"at://x"})"});
  Json answer =
      http_json_request(server.url() + "/xrpc/a", "POST", "jwt", Json{{"text", "naïve"}, {"n", 1}},
                        HttpHeaders{{"atproto-proxy", "did:web:x#chat"}});
  EXPECT_EQ(answer["uri"], "at://x");
  auto request = server.last();
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Compares parsed JSON, so key order and the way "ï" is escaped in the body do not matter.
  EXPECT_EQ(Json::parse(request.body), (Json{{"text", "naïve"}, {"n", 1}}));
  EXPECT_EQ(request.header("atproto-proxy"), "did:web:x#chat");
  EXPECT_EQ(request.header("Authorization"), "Bearer jwt");
  EXPECT_EQ(request.header("User-Agent"), "FerrowSocial proof of concept");

  // A header from the caller replaces the standard one even when its name is written in another
  // case; it must not be sent as a second User-Agent.
  http_json_request(server.url() + "/xrpc/a", "POST", "", std::nullopt,
                    HttpHeaders{{"user-agent", "Other/1.0"}});
  auto overridden = server.last();
  EXPECT_EQ(overridden.header("User-Agent"), "Other/1.0");
  EXPECT_EQ(overridden.headers.count("user-agent"), 1u);
  EXPECT_EQ(overridden.header("Authorization"), "");
  EXPECT_EQ(overridden.header("Content-Type"), "");
}

// A bare HTTP/1.1 server on loopback that keeps the raw bytes of the last request and answers
// every request with one fixed response text, for what the recording server cannot show: exact
// multipart bytes and status lines without a reason phrase.
class RawServer {
 public:
  // After `response`, `tail` is sent `tail_repeats` times or until the client goes away.
  explicit RawServer(std::string response, std::string tail = {}, std::size_t tail_repeats = 0)
      : response_(std::move(response)), tail_(std::move(tail)), tail_repeats_(tail_repeats) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one, and getsockname reads
    // back which it was.
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Comes last because serve() uses the listener. The socket already listens, so a client that
    // connects before the thread runs waits in the queue. The thread starts in the constructor
    // body, after the members declared below thread_ have been built.
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    // The thread normally sits in accept(). Shutting the socket down makes that call fail, so
    // serve() returns and join() can finish; closing alone would not be sure to wake it.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string last_request() {
    // The server thread writes last_ while the test may read it, so a copy is made under the lock.
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  // Takes one connection at a time and one request on each, then closes it. It ends when accept()
  // fails, which the destructor brings about.
  void serve() {
    for (;;) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      std::size_t wanted = std::string::npos;
      // `wanted` is npos until the blank line after the head has arrived; from then on it is the
      // full length of the request. One recv() may bring only part of either.
      while (wanted == std::string::npos || request.size() < wanted) {
        ssize_t got = recv(client, buffer, sizeof buffer, 0);
        // Zero means the client has closed and a negative value is an error; what came so far is
        // still recorded and answered.
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
        auto end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
          std::smatch match;
          std::string head = request.substr(0, end);
          std::size_t body = 0;
          if (std::regex_search(head, match, std::regex("[Cc]ontent-[Ll]ength: *([0-9]+)")))
            body = std::stoul(match[1].str());
          // With a head of 120 bytes and Content-Length 30 this is 120 + 4 + 30 = 154, the 4 being
          // the blank line. Without that header the body counts as empty.
          wanted = end + 4 + body;
        }
      }
      {
        // Stored before the answer goes out, so a test whose call has returned finds its own
        // request in last_request().
        std::lock_guard lock(mutex_);
        last_ = request;
      }
      // MSG_NOSIGNAL turns a client that has hung up into a failed send. Otherwise SIGPIPE would
      // end the test process, and the large answers below count on the client hanging up.
      bool open = send(client, response_.data(), response_.size(), MSG_NOSIGNAL) >= 0;
      for (std::size_t i = 0; open && i < tail_repeats_; ++i)
        open = send(client, tail_.data(), tail_.size(), MSG_NOSIGNAL) >= 0;
      close(client);
    }
  }
  std::string response_;
  std::string tail_;
  std::size_t tail_repeats_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string last_;
};

TEST(HttpJson, MissingReasonPhraseReadsAsTheStandardOne) {
  // The status line ends right after the code, so the expected phrase has to come from the
  // client's own knowledge of status 429.
  RawServer server(
      "HTTP/1.1 429\r\nRetry-After: 30\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  try {
    http_json(server.url() + "/x");
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), "HTTP Error 429: Too Many Requests");
    EXPECT_EQ(error.headers().get("retry-after"), "30");
    EXPECT_EQ(error.body(), "{}");
  }
}

// The body of a recorded multipart request, after its header block.
std::string body_of(const std::string& request) {
  // The first blank line ends the head; blank lines inside the multipart parts come later and do
  // not disturb the search.
  return request.substr(request.find("\r\n\r\n") + 4);
}

// Returns an empty string when the header is missing. The name goes into the pattern unescaped, so
// it must hold no regex characters, and the leading line break keeps it from matching the tail of
// a longer name.
std::string header_of(const std::string& request, const std::string& name) {
  std::smatch match;
  std::regex pattern("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
  return std::regex_search(request, match, pattern) ? match[1].str() : std::string();
}

TEST(HttpMultipartJson, PartsBoundaryAndClosingLine) {
  TempDir dir;
  // The length 12 is given because the text holds a zero byte: built without it, the string would
  // stop after 6 bytes.
  write_file_atomically(dir / "photo.png", std::string("\x89PNG\r\n\0bytes", 12));
  write_file_atomically(dir / "notes.xyz", "plain");
  // Any 2xx status is a success here, not only 200. The Content-Length of 21 must match the body,
  // so change the two together.
  RawServer server(
      "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 21\r\n"
      "Connection: close\r\n\r\n{\"id\":\"5\",\"url\":null}");

  Json answer =
      http_multipart_json(server.url() + "/api/v2/media", "tok", {{"description", "A cat, asleep"}},
                          {{"file", (dir / "photo.png").string()}});
  EXPECT_EQ(answer["id"], "5");
  std::string request = server.last_request();
  EXPECT_TRUE(request.starts_with("POST /api/v2/media HTTP/1.1\r\n"));
  std::smatch match;
  std::string type = header_of(request, "Content-Type");
  ASSERT_TRUE(std::regex_match(type, match,
                               std::regex("multipart/form-data; boundary=(-*[0-9A-Za-z]{16,})")))
      << type;
  // The boundary is different each time, so the expected body is built from the one the request
  // announced.
  std::string b = match[1].str();
  EXPECT_EQ(header_of(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(header_of(request, "User-Agent"), "FerrowSocial proof of concept");
  // Fields come before files, a blank line parts each head from its content, and the closing line
  // has two more dashes. The type image/png follows from the file's ending, while an unknown
  // ending such as .xyz falls back to application/octet-stream.
  EXPECT_EQ(body_of(request),
            "--" + b + "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\n" +
                "A cat, asleep\r\n" + "--" + b +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.png\"\r\n" +
                "Content-Type: image/png\r\n\r\n" + std::string("\x89PNG\r\n\0bytes", 12) +
                "\r\n--" + b + "--\r\n");

  http_multipart_json(server.url() + "/api/v2/media", "tok", {},
                      {{"file", (dir / "notes.xyz").string()}});
  std::string bare = server.last_request();
  std::string second = header_of(bare, "Content-Type");
  second = second.substr(second.find('=') + 1);
  EXPECT_NE(second, b);  // a fresh boundary per request
  EXPECT_EQ(body_of(bare), "--" + second +
                               "\r\nContent-Disposition: form-data; name=\"file\"; "
                               "filename=\"notes.xyz\"\r\nContent-Type: application/octet-stream"
                               "\r\n\r\nplain\r\n--" +
                               second + "--\r\n");

  // The message names the file without its directory.
  EXPECT_EQ(error_text([&] {
              http_multipart_json(server.url() + "/api/v2/media", "tok", {},
                                  {{"file", (dir / "missing.png").string()}});
            }),
            "Could not read the file missing.png.");
}

TEST(HttpJson, ManyThreadsAtOnce) {
  TestServer server;
  // Echoes the path, so an answer that reached the wrong thread would not match and the count
  // would stay below 40.
  server.otherwise([](const testing::RecordedRequest& request) {
    return ScriptedResponse{200, Json{{"path", request.path}}.dump()};
  });
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  // Each thread gets its own copy of `i`, because the loop goes on changing it; the rest is
  // captured by reference and outlives the joins.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) {
        std::string path = "/t/" + std::to_string(i) + "/" + std::to_string(j);
        if (http_json(server.url() + path)["path"] == path) ++right;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(right.load(), 40);
}

// A throw-away certificate and `openssl s_server` on a loopback port.
class SelfSignedServer {
 public:
  explicit SelfSignedServer(const TempDir& dir) {
    std::string key = (dir / "key.pem").string();
    std::string cert = (dir / "cert.pem").string();
    // Waits for this run to end, because the server below needs the key and certificate files to
    // be there when it starts.
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        true);
    port_ = free_port();
    // Runs on in the background; the process id is kept so that the destructor can stop it.
    pid_ = run({"openssl", "s_server", "-quiet", "-www", "-accept",
                "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key", key},
               false);
    // Starting the process says nothing about its port being open. Tries up to 100 times with 50
    // ms between, about 5 seconds in all.
    for (int i = 0; i < 100 && !accepting(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~SelfSignedServer() {
    // A failed start leaves -1, and kill(-1) would signal every process the user may signal. The
    // waitpid() after the signal collects the child, so no zombie is left.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  // Gives the process id, or -1 when the program could not be started. With `wait` set the child
  // has already been collected, so that id must not be signalled. The exit status is not reported.
  static pid_t run(const std::vector<std::string>& args, bool wait) {
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which stay alive during the call. posix_spawnp
    // wants non-const pointers but does not change the text.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's output and error streams to /dev/null, so that openssl does not write into
    // the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (wait && pid > 0) waitpid(pid, nullptr, 0);
    return pid;
  }
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  // openssl is told its port on the command line, so the number must be known beforehand: bind to
  // port 0, read what the system chose, and close the socket again.
  static int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }
  // Tries a plain TCP connection and drops it at once; it shows that the port is open without a
  // TLS handshake.
  bool accepting() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port_);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST(HttpJson, SelfSignedHttpsIsRefused) {
  TempDir dir;
  SelfSignedServer server(dir);
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  std::string text = error_text([&] { http_json("https://" + host + "/"); });
  // Only the start of the sentence is compared; what follows it is left open.
  EXPECT_TRUE(text.starts_with("The secure connection to " + host +
                               " was refused because its certificate could not be verified"))
      << text;
  // The handshake fails before there is any HTTP status, so this is a network error and not an
  // HttpError.
  EXPECT_THROW(http_json("https://" + host + "/"), NetworkError);
}

// Sets the answer limit for one test and puts the previous options back.
class AnswerLimit {
 public:
  explicit AnswerLimit(std::uint64_t bytes) : saved_(transport_options()) {
    // Starts from the current options and changes a single field, so other settings stay in force
    // during the test.
    TransportOptions options = saved_;
    options.max_answer_bytes = bytes;
    set_transport_options(options);
  }
  ~AnswerLimit() { set_transport_options(saved_); }

 private:
  TransportOptions saved_;
};

// A JSON text of exactly `size` bytes.
std::string json_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

TEST(HttpLimits, AnswersPastTheLimitAreRefusedButErrorsKeepTheirStatus) {
  AnswerLimit limit(1024);
  TestServer server;
  // The limit itself is still allowed: 1024 bytes pass and 1025 are refused.
  server.on("GET", "/exact", ScriptedResponse{200, json_of_size(1024)});
  server.on("GET", "/over", ScriptedResponse{200, json_of_size(1025)});
  server.on("POST", "/error", ScriptedResponse{500, std::string(5000, 'e'), "text/plain"});
  // Of the 1024 bytes two are the quotes, which leaves a string of 1022 characters.
  EXPECT_EQ(http_json(server.url() + "/exact").get<std::string>().size(), 1022u);
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/over"); }),
            "The server's answer was too large (1 KB).");
  EXPECT_THROW(http_json_request(server.url() + "/over"), AnswerTooLargeError);
  try {
    http_json(server.url() + "/error", "POST");
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 500);
    EXPECT_EQ(error.reason(), "Internal Server Error");
    // A long error body is cut to the limit instead of raising the size error, so the status 500
    // is not lost. Comparing with == inside EXPECT_TRUE keeps a mismatch from printing the whole
    // body.
    EXPECT_TRUE(error.body() == std::string(1024, 'e')) << error.body().size() << " bytes";
  }
}

TEST(HttpLimits, HugeAnswersStopAtTheDefaultLimit) {
  ASSERT_EQ(TransportOptions{}.max_answer_bytes, 16u * 1024 * 1024);
  // The block is 65536 bytes, and 8192 of them make the 536870912 bytes that the first server
  // announces.
  std::string block(64 * 1024, 'a');
  // 512 MB announced; chunked without a length; both far past the limit.
  RawServer announced(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 536870912\r\n"
      "Connection: close\r\n\r\n\"",
      block, 8192);
  // The first chunk holds just the opening quote. After it each chunk has the size 10000 in hex,
  // which is 65536, the length of the block. No total is announced, so the client has to count as
  // it reads.
  RawServer chunked(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n1\r\n\"\r\n",
      "10000\r\n" + block + "\r\n", 8192);
  for (const RawServer* server : {&announced, &chunked})
    EXPECT_EQ(error_text([&] { http_json(server->url() + "/big"); }),
              "The server's answer was too large (16 MB).");
}

TEST(HttpLimits, OversizedHeadersAreRefused) {
  std::string many;
  // Each line stays below 100 KB, but the 20 together come to about 1 MB, so only a limit on the
  // sum can catch them. The other server breaks the limit with a single line.
  for (int i = 0; i < 20; ++i)
    many += "X-Filler-" + std::to_string(i) + ": " + std::string(50000, 'h') + "\r\n";
  RawServer one_long_line("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1024 * 1024, 'h') +
                          "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  RawServer many_lines("HTTP/1.1 200 OK\r\n" + many +
                       "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
  for (const RawServer* server : {&one_long_line, &many_lines}) {
    EXPECT_EQ(error_text([&] { http_json(server->url() + "/h"); }),
              "The server's answer was too large (100 KB).");
  }
}

// The gzip form of what `command` prints.
std::string gzip_output(const std::string& command) {
  std::string out;
  // The command goes through a shell, which the pipe to gzip needs. A pipe that cannot be opened
  // gives an empty string, so the caller should check for that.
  FILE* pipe = popen((command + " | gzip -c").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  // Appends by length, since gzip data may hold zero bytes; fread() gives 0 at the end of the
  // output.
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

TEST(HttpLimits, CompressedAnswersAreDecodedAndLimitedByTheirDecodedSize) {
  TestServer server;
  std::string small = gzip_output("printf '{\"text\":\"squeezed\"}'");
  // 32 MB of zeros shrink to less than 1 MB, which the assertion below confirms. The bytes on the
  // wire are thus far under the limit of 16 MB, and only counting the decoded bytes can refuse the
  // answer.
  std::string bomb = gzip_output("head -c 33554432 /dev/zero");
  ASSERT_FALSE(small.empty());
  ASSERT_LT(bomb.size(), 1024u * 1024);
  server.on("GET", "/small",
            ScriptedResponse{200, small, "application/json", {{"Content-Encoding", "gzip"}}});
  server.on("GET", "/bomb",
            ScriptedResponse{200, bomb, "application/json", {{"Content-Encoding", "gzip"}}});
  EXPECT_EQ(http_json(server.url() + "/small")["text"], "squeezed");
  std::string accepted = server.last().header("Accept-Encoding");
  EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
  // Whether libcurl can decode Brotli depends on how it was built, so the test asks the library at
  // run time.
  if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) {
    EXPECT_NE(accepted.find("br"), std::string::npos) << accepted;
  }
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/bomb"); }),
            "The server's answer was too large (16 MB).");
}

TEST(HttpConnections, RequestsReuseOneConnection) {
  TestServer server;
  server.otherwise([](const auto&) { return ScriptedResponse{200, "{}"}; });
  // One thread after another, as short-lived workers make their calls.
  http_json(server.url() + "/a");
  http_json_request(server.url() + "/b", "POST", "t", Json{{"x", 1}});
  // Joined at once, so no two requests overlap; overlapping ones would need a second connection.
  // The new threads show that a connection is kept beyond the thread that opened it.
  std::thread([&] { http_json(server.url() + "/c", "PUT", "t", FormData{{"k", "v"}}); }).join();
  std::thread([&] { http_json_with_headers(server.url() + "/d"); }).join();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  // The client's port stays the same only while the same TCP connection is in use.
  for (const auto& request : requests)
    EXPECT_EQ(request.remote_port, requests.front().remote_port) << request.path;
}

TEST(HttpMultipartJson, LargeFilesArriveWhole) {
  TempDir dir;
  std::string bytes;
  // Writes 3 MB in a pattern of 0, 7, 14 and so on that repeats every 251 bytes. As 251 is prime
  // and divides no power of two, a block that is lost, doubled or moved breaks the pattern.
  for (int i = 0; i < 3 * 1024 * 1024; ++i) bytes += static_cast<char>(i * 7 % 251);
  write_file_atomically(dir / "clip.mp3", bytes);
  RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n"
      "Connection: close\r\n\r\n{\"id\":\"9\"}");
  EXPECT_EQ(http_multipart_json(server.url() + "/api/v2/media", "tok", {},
                                {{"file", (dir / "clip.mp3").string()}})["id"],
            "9");
  std::string body = body_of(server.last_request());
  // Searches for the part's head and the whole file as one run, then compares positions, so a
  // failure does not print megabytes.
  EXPECT_NE(body.find("filename=\"clip.mp3\"\r\nContent-Type: audio/mpeg\r\n\r\n" + bytes + "\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace ferrow
