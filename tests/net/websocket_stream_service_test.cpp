// The user stream over WebSocket, for servers without the event-stream endpoint, against a
// loopback Beast server.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "net/http.hpp"
#include "net/streaming_loopback.hpp"
#include "net/streaming_worker.hpp"

namespace ferrow {
namespace {
using namespace std::chrono_literals;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using testing::RawConnection;
using testing::RawServer;

// Returns as soon as the condition holds, and looks once more after the limit for one that came
// true during the last sleep.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// One loopback server speaking plain HTTP for the REST paths and WebSocket for the stream, as
// GoToSocial does: the event stream answers 404.
class StreamServer {
 public:
  using Script = std::function<void(websocket::stream<tcp::socket>&, int index)>;
  // Passing false leaves the request unread for Beast to parse. Connections can be served as soon
  // as server_ is built, so the members that serve uses are declared before it. The default
  // instance body names no streaming host.
  explicit StreamServer(Script script, std::string instance = "{}")
      : script_(std::move(script)),
        instance_(std::move(instance)),
        server_([this](RawConnection& c) { serve(c); }, false) {}
  std::string url() const { return server_.url(); }
  int port() const { return server_.port(); }
  std::vector<http::request<http::string_body>> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.emplace_back(r.target());
    return out;
  }
  // Read by connection threads without the mutex, so fill it before the worker starts.
  std::map<std::string, std::string> answers;  // REST path -> JSON body

 private:
  void serve(RawConnection& c) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    // The asio socket closes its descriptor when destroyed and RawServer closes the one it
    // accepted, so this works on a duplicate to avoid closing the same one twice.
    socket.assign(tcp::v4(), ::dup(c.fd()));
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code error;
    http::read(socket, buffer, request, error);
    if (error) return;
    int index = 0;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // Counts upgrades alone, so index 0 is the first WebSocket however many REST requests came
      // before it.
      if (websocket::is_upgrade(request)) index = upgrades_++;
    }
    if (!websocket::is_upgrade(request)) {
      const std::string target(request.target());
      const std::string path = target.substr(0, target.find('?'));
      http::response<http::string_body> response;
      // This 404 is what sends the worker on to the WebSocket endpoint.
      if (path == "/api/v1/streaming/user") {
        response.result(http::status::not_found);
        response.body() = R"({"error":"Not Found"})";
      } else if (path == "/api/v1/instance") {
        response.body() = instance_;
      } else {
        // A path the test gave no answer for returns an empty list, so filling a gap there adds no
        // events.
        auto answer = answers.find(path);
        response.body() = answer == answers.end() ? "[]" : answer->second;
      }
      response.set(http::field::content_type, "application/json");
      response.prepare_payload();
      http::write(socket, response, error);
      return;
    }
    websocket::stream<tcp::socket> ws(std::move(socket));
    // The worker sends the token as the subprotocol. It is echoed in the answer, and with none
    // offered the header is left out.
    const std::string protocol(request[http::field::sec_websocket_protocol]);
    ws.set_option(websocket::stream_base::decorator([protocol](websocket::response_type& r) {
      if (!protocol.empty()) r.set(http::field::sec_websocket_protocol, protocol);
    }));
    // The upgrade request has already been read from the socket, so it is passed in rather than
    // read again.
    ws.accept(request, error);
    if (!error) script_(ws, index);
  }

  Script script_;
  std::string instance_;
  mutable std::mutex mutex_;
  std::vector<http::request<http::string_body>> requests_;
  int upgrades_ = 0;
  RawServer server_;  // last: its threads stop before the rest goes
};

void send(websocket::stream<tcp::socket>& ws, const std::string& text) {
  beast::error_code error;
  ws.text(true);
  ws.write(boost::asio::buffer(text), error);
}

// Reads until the client goes away.
void hold(websocket::stream<tcp::socket>& ws) {
  // Ends on the first read error, which comes when the worker closes. The server's done flag is
  // not looked at here, so the worker must go first; in the tests it is declared after the server
  // and so destroyed before it.
  beast::flat_buffer buffer;
  beast::error_code error;
  while (!error) ws.read(buffer, error);
}

std::vector<std::string> drain(StreamEventQueue& queue, std::vector<Json>& seen,
                               std::size_t count) {
  // The result is ignored: after a time-out the shorter list goes back and the caller's comparison
  // shows what was missing.
  wait_until([&] {
    for (Json& e : queue.take_all()) seen.push_back(std::move(e));
    return seen.size() >= count;
  });
  std::vector<std::string> names;
  for (const Json& e : seen) {
    std::string id = id_field(member(e, "data"), "id");
    names.push_back(text_field(e, "event") + (id.empty() ? "" : ":" + id));
  }
  return names;
}

StreamingOptions quick() {
  StreamingOptions options;
  options.read_timeout = 2s;
  options.retry_delay = 300ms;
  return options;
}

TEST(WebSocketStreamService, FallsBackFromA404AndQueuesTheEventsThenFillsTheGapAfterAClose) {
  StreamServer server([](websocket::stream<tcp::socket>& ws, int index) {
    if (index > 0) return hold(ws);
    // This payload is JSON inside a string and the notification below has a plain object; both
    // forms must give an item. The delete event is dropped.
    send(ws,
         R"({"stream":["user"],"event":"update","payload":"{\"id\":\"100\",\"content\":\"hi\"}"})");
    send(ws, R"({"event":"delete","payload":"99"})");
    send(ws, R"({"event":"notification","payload":{"id":"200","type":"mention"}})");
    beast::error_code error;
    ws.close(websocket::close_code::normal, error);
    beast::flat_buffer buffer;
    ws.read(buffer, error);  // until the close completes
  });
  server.answers["/api/v1/timelines/home"] = R"([{"id":"102"},{"id":"101"}])";
  Account account;
  account.instance = server.url();
  account.access_token = "tok";
  auto queue = std::make_shared<StreamEventQueue>();
  auto stop = std::make_shared<StopSignal>();
  StreamingWorker worker(account, queue, stop, quick());
  worker.start();
  std::vector<Json> seen;
  EXPECT_EQ(drain(*queue, seen, 4), (std::vector<std::string>{"update:100", "notification:200",
                                                              "update:101", "update:102"}));
  const std::vector<std::string> targets = server.targets();
  ASSERT_GE(targets.size(), 5u);
  EXPECT_EQ(targets[0], "/api/v1/streaming/user");
  EXPECT_EQ(targets[1], "/api/v1/instance");
  EXPECT_EQ(targets[2], "/api/v1/streaming?stream=user");
  // The reconnect goes straight to the WebSocket, without asking for the event stream or the
  // instance again, and the gap is read after it is open.
  EXPECT_EQ(targets[3], "/api/v1/streaming?stream=user");
  EXPECT_EQ(targets[4], "/api/v1/timelines/home?limit=40&since_id=100");
  const auto upgrade = server.requests()[2];
  EXPECT_EQ(std::string(upgrade[http::field::user_agent]), std::string(USER_AGENT));
  // The token travels in this header and not in the URL, whose query is just stream=user.
  EXPECT_EQ(std::string(upgrade[http::field::sec_websocket_protocol]), "tok");
  EXPECT_EQ(std::string(upgrade[http::field::host]), "127.0.0.1:" + std::to_string(server.port()));
  stop->set();
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
}

TEST(WebSocketStreamService, RefusedUpgradeAndBadMessagesRetryAndStopPromptly) {
  // The instance names a streaming host of its own; it refuses once, then sends garbage.
  RawServer refusing([](RawConnection& c) {
    // Even a 401 is retried: the second stream_error comes from the next connection, which answers
    // 101 without the headers a WebSocket handshake requires.
    if (c.index() == 0) return c.json(R"({"error":"The access token is invalid"})", 401);
    c.write("HTTP/1.1 101 Switching Protocols\r\n\r\n");  // a broken upgrade
  });
  const std::string ws_url = "ws://127.0.0.1:" + std::to_string(refusing.port());
  // Its script is not expected to run: the instance body sends the worker to the other server for
  // the stream, while this one answers the REST paths and the 404.
  StreamServer server([](websocket::stream<tcp::socket>& ws, int) { hold(ws); },
                      R"({"urls":{"streaming_api":")" + ws_url + R"("}})");
  Account account;
  account.instance = server.url();
  account.access_token = "tok";
  auto queue = std::make_shared<StreamEventQueue>();
  auto stop = std::make_shared<StopSignal>();
  StreamingWorker worker(account, queue, stop, quick());
  worker.start();
  std::vector<Json> seen;
  EXPECT_EQ(drain(*queue, seen, 2), (std::vector<std::string>{"stream_error", "stream_error"}));
  EXPECT_NE(text_field(seen[0], "data").find("HTTP Error 401"), std::string::npos)
      << text_field(seen[0], "data");
  EXPECT_EQ(refusing.requests()[0].target, "/api/v1/streaming?stream=user");
  EXPECT_EQ(refusing.requests()[0].headers.at("user-agent"), std::string(USER_AGENT));
  const auto asked = std::chrono::steady_clock::now();
  // The worker may be in its retry delay or a new attempt here, and has to leave either within the
  // second.
  stop->set();
  EXPECT_TRUE(wait_until([&] { return !worker.running(); }, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

}  // namespace
}  // namespace ferrow
