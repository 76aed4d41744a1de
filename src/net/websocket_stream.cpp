/*
 * Opens one WebSocket connection and pumps it on the calling thread until the server closes it, a
 * stop is requested or a step fails. The entry point splits the address, builds a plain or TLS
 * stream on its own event loop, and passes it to a shared session that resolves, connects,
 * optionally secures, upgrades and then reads. Each step starts one asynchronous operation and
 * lets run_until drive the loop until the handler sets a flag, so a stop request or deadline can
 * interrupt any of them. A stop unwinds as a private exception and ends as a normal return;
 * failures leave as NetworkError or HttpError.
 */
#include "net/websocket_stream.hpp"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <optional>

#include "net/http.hpp"
#ifdef _WIN32
#include "platform/windows/root_store.hpp"
#endif

namespace ferrow {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A message longer than this ends the connection rather than the memory.
constexpr std::size_t MAX_MESSAGE_BYTES = 8 * 1024 * 1024;
// Longest stretch the loop runs before should_stop and the deadline are looked at again. A
// finished operation does not wait it out, because run_for returns early once the loop has no work
// left.
constexpr auto RUN_INTERVAL = std::chrono::milliseconds(200);

struct Address {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

Address parse_address(const std::string& url) {
  Address address;
  std::string rest;
  if (url.rfind("wss://", 0) == 0) {
    address.tls = true;
    rest = url.substr(6);
  } else if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else {
    throw NetworkError("Not a WebSocket address: " + url);
  }
  const std::size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  address.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (!address.target.empty() && address.target[0] == '?') address.target = "/" + address.target;
  std::size_t colon = authority.rfind(':');
  // A colon marks a port only when it follows the closing bracket: in "[::1]" the last colon
  // belongs to the IPv6 address, so the default port applies.
  const std::size_t bracket = authority.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    address.port = authority.substr(colon + 1);
    authority.resize(colon);
  } else {
    address.port = address.tls ? "443" : "80";
  }
  if (authority.size() > 1 && authority.front() == '[' && authority.back() == ']')
    authority = authority.substr(1, authority.size() - 2);
  if (authority.empty()) throw NetworkError("Not a WebSocket address: " + url);
  address.host = authority;
  return address;
}

// Thrown to leave a session from whatever depth the stop was noticed; run_websocket_stream catches
// it and returns normally, so it never reaches the caller.
struct Stopped {};

// Runs the loop until `done`, the stop request or the deadline; on the last two the socket is
// closed, so the operation in flight ends, and the loop runs until it has.
template <class Socket>
void run_until(asio::io_context& io, const bool& done, Clock::time_point deadline,
               const WebSocketCallbacks& callbacks, Socket& socket, const std::string& what) {
  while (!done) {
    const bool stop = callbacks.should_stop && callbacks.should_stop();
    if (stop || Clock::now() >= deadline) {
      beast::error_code ignored;
      socket.close(ignored);
      // The handlers write to locals of the calling function, so the cancelled operation gets up
      // to a second to report before the throw unwinds them.
      io.restart();
      io.run_for(std::chrono::seconds(1));
      if (stop) throw Stopped{};
      throw NetworkError(what + " timed out.");
    }
    // A loop that ran out of work stays stopped, and run_for would return at once without this
    // restart.
    io.restart();
    io.run_for(RUN_INTERVAL);
  }
}

void fail_on(const beast::error_code& error, const std::string& what) {
  if (error) throw NetworkError(what + " failed: " + error.message() + ".");
}

template <class Ws>
void run_session(asio::io_context& io, Ws& ws, const Address& address,
                 const std::vector<std::pair<std::string, std::string>>& headers,
                 std::chrono::milliseconds read_timeout, const WebSocketCallbacks& callbacks,
                 const std::function<void(Clock::time_point)>& secure) {
  auto& socket = beast::get_lowest_layer(ws).socket();
  bool done = false;
  beast::error_code error;
  tcp::resolver resolver(io);
  tcp::resolver::results_type endpoints;
  resolver.async_resolve(address.host, address.port,
                         [&](const beast::error_code& e, tcp::resolver::results_type found) {
                           error = e;
                           endpoints = std::move(found);
                           done = true;
                         });
  run_until(io, done, Clock::now() + read_timeout, callbacks, socket, "Looking up the server");
  fail_on(error, "Looking up " + address.host);

  done = false;
  asio::async_connect(socket, endpoints, [&](const beast::error_code& e, const tcp::endpoint&) {
    error = e;
    done = true;
  });
  run_until(io, done, Clock::now() + read_timeout, callbacks, socket, "Connecting");
  fail_on(error, "Connecting to " + address.host);
  // TLS has to be in place before the upgrade request, which would otherwise be written to a
  // connection that is not yet encrypted.
  if (secure) secure(Clock::now() + read_timeout);

  ws.read_message_max(MAX_MESSAGE_BYTES);
  // Runs while the handshake builds its request, so it must be installed before async_handshake.
  // `set` replaces a field of the same name instead of adding a second one.
  ws.set_option(websocket::stream_base::decorator([&headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  const bool default_port = address.port == (address.tls ? "443" : "80");
  // Brackets removed by parse_address come back here: host "::1" with port "8080" becomes
  // "[::1]:8080", while a default port is left out.
  const std::string host_header =
      (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
      (default_port ? "" : ":" + address.port);
  websocket::response_type response;
  done = false;
  ws.async_handshake(response, host_header, address.target, [&](const beast::error_code& e) {
    error = e;
    done = true;
  });
  run_until(io, done, Clock::now() + read_timeout, callbacks, socket, "Opening the stream");
  // The server answered with ordinary HTTP instead of switching protocols, so its status, headers
  // and body are passed on for the caller to judge.
  if (error == websocket::error::upgrade_declined) {
    const int status = static_cast<int>(response.result_int());
    std::string reason(response.reason());
    if (reason.empty()) reason = std::string(standard_reason_phrase(status));
    HttpHeaders answer_headers;
    for (const auto& field : response)
      answer_headers.add(std::string(field.name_string()), std::string(field.value()));
    throw HttpError(status, reason, answer_headers, response.body());
  }
  fail_on(error, "Opening the stream");
  if (callbacks.on_open) callbacks.on_open();

  beast::flat_buffer buffer;
  for (;;) {
    done = false;
    ws.async_read(buffer, [&](const beast::error_code& e, std::size_t) {
      error = e;
      done = true;
    });
    // The deadline is renewed for each message. Pings are answered inside the read without
    // completing it, so they do not extend the wait.
    run_until(io, done, Clock::now() + read_timeout, callbacks, socket, "Reading the stream");
    if (error == websocket::error::closed) return;
    fail_on(error, "Reading the stream");
    std::string message = beast::buffers_to_string(buffer.data());
    // async_read appends to the buffer; unless it is emptied, the next message would arrive with
    // this one in front.
    buffer.consume(buffer.size());
    // A stop requested while the message was arriving wins: the message is dropped, not delivered.
    if (callbacks.should_stop && callbacks.should_stop()) throw Stopped{};
    if (callbacks.on_message) callbacks.on_message(message);
  }
}

}  // namespace

void run_websocket_stream(const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& headers,
                          std::chrono::milliseconds read_timeout,
                          const WebSocketCallbacks& callbacks) {
  const Address address = parse_address(url);
  asio::io_context io;
  try {
    if (!address.tls) {
      websocket::stream<beast::tcp_stream> ws(io);
      run_session(io, ws, address, headers, read_timeout, callbacks, {});
      return;
    }
    ssl::context context(ssl::context::tls_client);
#ifdef _WIN32
    platform::add_system_root_certificates(context.native_handle());
#else
    context.set_default_verify_paths();
#endif
    // Without this the handshake would carry on even after the certificate check had failed.
    context.set_verify_mode(ssl::verify_peer);
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(io, context);
    auto secure = [&](Clock::time_point deadline) {
      auto& tls = ws.next_layer();
      // The name goes out for the server to pick its certificate, and the certificate must carry
      // it.
      if (!SSL_set_tlsext_host_name(tls.native_handle(), address.host.c_str()))
        throw NetworkError("Could not set up TLS for " + address.host + ".");
      tls.set_verify_callback(ssl::host_name_verification(address.host));
      // Separate from the session's own flag, which is still true from the connect step when this
      // runs.
      bool done = false;
      beast::error_code error;
      tls.async_handshake(ssl::stream_base::client, [&](const beast::error_code& e) {
        error = e;
        done = true;
      });
      run_until(io, done, deadline, callbacks, beast::get_lowest_layer(ws).socket(),
                "The secure connection");
      fail_on(error, "The secure connection to " + address.host);
    };
    run_session(io, ws, address, headers, read_timeout, callbacks, secure);
  } catch (const Stopped&) {
  }
}

}  // namespace ferrow
