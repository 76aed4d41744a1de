#pragma once
// A loopback server for stream tests that writes raw bytes when the test says so: slowly, in
// pieces, or not at all. Each accepted connection runs the script on its own thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrow::testing {

struct RawRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string path() const { return target.substr(0, target.find('?')); }
  // The npos test is needed: npos + 1 is 0, which would return the whole target when there is no
  // query.
  std::string query() const {
    const auto q = target.find('?');
    return q == std::string::npos ? "" : target.substr(q + 1);
  }
};

class RawConnection {
 public:
  RawConnection(int fd, RawRequest request, int index)
      : fd_(fd), request_(std::move(request)), index_(index) {}
  const RawRequest& request() const { return request_; }
  int index() const { return index_; }  // 0 for the first connection
  int fd() const { return fd_; }
  // MSG_NOSIGNAL makes a write to a closed peer return false instead of killing the test process
  // with SIGPIPE. A partial send is false too.
  bool write(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // With no Content-Length the body runs until the socket closes, so returning from the script is
  // what ends the stream.
  void stream_headers() {
    write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
  }
  void json(const std::string& body, int status = 200) {
    write("HTTP/1.1 " + std::to_string(status) +
          " X\r\nContent-Type: application/json\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
  // Waits until the peer closes or `limit` passes; true when it closed.
  bool wait_for_close(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char byte;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // recv gives 0 for an orderly close and -1 for an error, and both count as closed. A byte
      // that does arrive is read and dropped.
      if (::poll(&p, 1, 50) > 0 && ::recv(fd_, &byte, 1, 0) <= 0) return true;
    }
    return false;
  }

 private:
  int fd_;
  RawRequest request_;
  int index_;
};

class RawServer {
 public:
  using Script = std::function<void(RawConnection&)>;
  // `read_request`: false hands the socket over unread (a WebSocket server reads it itself).
  explicit RawServer(Script script, bool read_request = true)
      : script_(std::move(script)), read_request_(read_request) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    // The port was left 0, so the kernel picked one; getsockname reads it back.
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~RawServer() {
    // The order matters: once the acceptor is joined nothing adds to connections_, so it can be
    // walked without a lock.
    done_ = true;
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<RawRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::chrono::steady_clock::time_point> times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }
  std::size_t count(const std::string& path) const {
    std::size_t n = 0;
    for (const RawRequest& r : requests()) n += r.path() == path;
    return n;
  }
  // Set when the test ends, so scripts that hold a connection open let go.
  const std::atomic<bool>& done() const { return done_; }

 private:
  void accept_loop() {
    int index = 0;
    while (!done_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // Numbered in accept order, while requests_ fills as heads finish arriving, so for
      // overlapping connections the two orders can differ.
      connections_.emplace_back([this, fd, i = index++] {
        RawRequest request;
        if (read_request_) request = read(fd);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
          times_.push_back(std::chrono::steady_clock::now());
        }
        RawConnection connection(fd, request, i);
        script_(connection);
        ::close(fd);
      });
    }
  }
  static RawRequest read(int fd) {
    std::string text;
    char buffer[4096];
    while (text.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    RawRequest request;
    const auto line_end = text.find("\r\n");
    const std::string line = text.substr(0, line_end);
    request.method = line.substr(0, line.find(' '));
    const auto target_start = line.find(' ') + 1;
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target starts at 4 and is 6
    // long: /a?b=1.
    request.target = line.substr(target_start, line.rfind(' ') - target_start);
    // If the peer sent nothing, line_end is npos and this wraps to 1, which is past the empty
    // text, so an empty request is returned.
    std::size_t at = line_end + 2;
    while (at < text.size()) {
      const auto end = text.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      const std::string header = text.substr(at, end - at);
      const auto colon = header.find(':');
      std::string name = header.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[name] = value;
      at = end + 2;
    }
    return request;
  }

  // Called from several connection threads, possibly at once, so state that a script captures and
  // changes needs its own protection.
  Script script_;
  bool read_request_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

}  // namespace ferrow::testing
