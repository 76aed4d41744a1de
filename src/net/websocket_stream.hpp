#pragma once
// One WebSocket connection over Boost.Beast, for servers that stream live updates only this way.
// TLS goes through OpenSSL with the transport's checks: the peer's chain against the system's
// authorities and its name against the host.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ferrow {

struct WebSocketCallbacks {
  // Asked several times a second; true ends the connection at once.
  std::function<bool()> should_stop;
  // The handshake succeeded.
  std::function<void()> on_open;
  // One text (or binary) message; may throw, which ends the connection with that error.
  std::function<void(const std::string&)> on_message;
};

// Connects to `url` (ws:// or wss://) with `headers` on the upgrade request and hands every
// message over until the server closes the connection or `should_stop` says so; both return
// normally. A refused upgrade throws HttpError; no connection, TLS failures and `read_timeout`
// without a message throw NetworkError.
void run_websocket_stream(const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& headers,
                          std::chrono::milliseconds read_timeout,
                          const WebSocketCallbacks& callbacks);

}  // namespace ferrow
