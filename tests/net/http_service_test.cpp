#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "base/files.hpp"
#include "net/http.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

extern char** environ;

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestServer;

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
  EXPECT_EQ(request.header("Content-Type"), "");
  EXPECT_EQ(request.body, "");
}

TEST(HttpJson, FormBodiesForEveryMethod) {
  TestServer server;
  server.otherwise([](const auto&) { return ScriptedResponse{200, "[1]"}; });
  FormData form{{"status", "é & ü"}, {"account_ids[]", std::vector<std::string>{"7", "8"}}};
  http_json(server.url() + "/p", "POST", "", form);
  auto post = server.last();
  EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.header("Authorization"), "");
  EXPECT_EQ(post.body, "status=%C3%A9%20%26%20%C3%BC&account_ids%5B%5D=7&account_ids%5B%5D=8");
  EXPECT_EQ(post.param_values("account_ids[]"), (std::vector<std::string>{"7", "8"}));

  http_json(server.url() + "/d", "DELETE", "t",
            FormData{{"account_ids[]", FormValue(std::vector<std::string>{"7"})}});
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
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.reason(), "Not Found");
    EXPECT_EQ(error.body(), R"({"error":"Record not found"})");
    EXPECT_EQ(error.headers().get("x-request-id"), "r1");
  }
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/slow", "POST"); }),
            "HTTP Error 503: Service Unavailable");
}

TEST(HttpJson, UnreadableAnswersAndUnreachableServersReadWell) {
  TestServer server;
  server.on("GET", "/html", ScriptedResponse{200, "<html>hi</html>", "text/html"});
  server.on("GET", "/latin1", ScriptedResponse{200, "\"caf\xe9\""});
  server.on("GET", "/slow",
            ScriptedResponse{200, "{}", "application/json", {}, std::chrono::milliseconds(1500)});
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/html"); }),
            "The answer from " + host +
                " could not be read: it is not JSON. Check that the address is right.");
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/latin1"); }),
            "The answer from " + host + " could not be read: it is not valid UTF-8 text.");
  EXPECT_THROW(http_json(server.url() + "/html"), BadResponseError);
  EXPECT_EQ(error_text([&] { http_json(server.url() + "/slow", "GET", "", std::nullopt, 0.3); }),
            "The server " + host + " did not answer within 1 second.");

  int closed_port = 0;
  {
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
  EXPECT_EQ(Json::parse(request.body), (Json{{"text", "naïve"}, {"n", 1}}));
  EXPECT_EQ(request.header("atproto-proxy"), "did:web:x#chat");
  EXPECT_EQ(request.header("Authorization"), "Bearer jwt");
  EXPECT_EQ(request.header("User-Agent"), "FerrowSocial proof of concept");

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
  explicit RawServer(std::string response) : response_(std::move(response)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string last_request() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void serve() {
    for (;;) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      std::size_t wanted = std::string::npos;
      while (wanted == std::string::npos || request.size() < wanted) {
        ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
        auto end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
          std::smatch match;
          std::string head = request.substr(0, end);
          std::size_t body = 0;
          if (std::regex_search(head, match, std::regex("[Cc]ontent-[Ll]ength: *([0-9]+)")))
            body = std::stoul(match[1].str());
          wanted = end + 4 + body;
        }
      }
      {
        std::lock_guard lock(mutex_);
        last_ = request;
      }
      send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string last_;
};

TEST(HttpJson, MissingReasonPhraseReadsAsTheStandardOne) {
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
  return request.substr(request.find("\r\n\r\n") + 4);
}

std::string header_of(const std::string& request, const std::string& name) {
  std::smatch match;
  std::regex pattern("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
  return std::regex_search(request, match, pattern) ? match[1].str() : std::string();
}

TEST(HttpMultipartJson, PartsBoundaryAndClosingLine) {
  TempDir dir;
  write_file_atomically(dir / "photo.png", std::string("\x89PNG\r\n\0bytes", 12));
  write_file_atomically(dir / "notes.xyz", "plain");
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
  ASSERT_TRUE(std::regex_match(
      type, match, std::regex("multipart/form-data; boundary=(----FerrowSocial[0-9a-f]{32})")))
      << type;
  std::string b = match[1].str();
  EXPECT_EQ(header_of(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(header_of(request, "User-Agent"), "FerrowSocial proof of concept");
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

  EXPECT_EQ(error_text([&] {
              http_multipart_json(server.url() + "/api/v2/media", "tok", {},
                                  {{"file", (dir / "missing.png").string()}});
            }),
            "Could not read the file missing.png.");
}

TEST(HttpJson, ManyThreadsAtOnce) {
  TestServer server;
  server.otherwise([](const testing::RecordedRequest& request) {
    return ScriptedResponse{200, Json{{"path", request.path}}.dump()};
  });
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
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
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        true);
    port_ = free_port();
    pid_ = run({"openssl", "s_server", "-quiet", "-www", "-accept",
                "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key", key},
               false);
    for (int i = 0; i < 100 && !accepting(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~SelfSignedServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  static pid_t run(const std::vector<std::string>& args, bool wait) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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
  static int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }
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
  EXPECT_TRUE(text.starts_with("The secure connection to " + host +
                               " was refused because its certificate could not be verified"))
      << text;
  EXPECT_THROW(http_json("https://" + host + "/"), NetworkError);
}

}  // namespace
}  // namespace ferrow
