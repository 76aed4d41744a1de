#pragma once
// The browser's way back to the program after a Mastodon sign-in (RFC 8252): a listener on
// 127.0.0.1 at a port the system chooses, answering GET /callback?code=...&state=... . Only the
// sign-in's own state is accepted, so no other page can slip a code in.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace ferrow {

inline constexpr const char* LOOPBACK_CALLBACK_PATH = "/callback";

class LoopbackRedirect {
 public:
  // Called on the listener's thread, once, with the code the browser brought.
  using CodeReceived = std::function<void(const std::string& code)>;

  // Listens until destroyed. Throws std::runtime_error when no port can be had.
  LoopbackRedirect(std::string state, CodeReceived on_code);
  ~LoopbackRedirect();
  LoopbackRedirect(const LoopbackRedirect&) = delete;
  LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:{port}/callback"
  std::string redirect_uri() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string state_;
  std::mutex mutex_;
  CodeReceived on_code_;  // emptied once it has been called
};

// A fresh random state for one sign-in.
std::string make_oauth_state();

}  // namespace ferrow
