/*
 * Runs an HTTP server on its own thread and answers from scripts that the test sets up. One shared
 * handler copies each request into a RecordedRequest, has answer() log it and pick a response,
 * then writes that response out. The test thread adds routes and reads the log under the same
 * mutex_, so both can go on while requests are served.
 */
#include "support/test_server.hpp"

#include <httplib.h>

#include <stdexcept>

#include "base/utf8.hpp"
#include "net/http.hpp"

namespace ferrow::testing {

std::string RecordedRequest::header(const std::string& name) const {
  // Names are stored lower-cased, so the lookup must lower its argument too: "Content-Type" finds
  // "content-type".
  auto it = headers.find(utf8::ascii_lower(name));
  return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> RecordedRequest::param_values(const std::string& name) const {
  std::vector<std::string> values;
  // Equal keys in a multimap keep their insertion order, so repeated values come back in the order
  // the handler copied them.
  auto [begin, end] = params.equal_range(name);
  for (auto it = begin; it != end; ++it) values.push_back(it->second);
  return values;
}

std::string RecordedRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
  // Set before the listening thread exists, so a request with no route finds a handler even if the
  // test never calls otherwise().
  otherwise_ = [](const RecordedRequest&) {
    return ScriptedResponse{404, R"({"error":"Record not found"})"};
  };
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded;
    recorded.method = req.method;
    recorded.path = req.path;
    recorded.target = req.target;
    auto q = req.target.find('?');
    // For the target "/a?x=1" this stores "x=1"; without a question mark the query stays empty.
    if (q != std::string::npos) recorded.query = req.target.substr(q + 1);
    for (const auto& [key, value] : req.params) recorded.params.emplace(key, value);
    // Multipart parts as parameters; a file part also gives "{name}.filename".
    for (const auto& [key, part] : req.files) {
      recorded.params.emplace(key, part.content);
      if (!part.filename.empty()) recorded.params.emplace(key + ".filename", part.filename);
    }
    for (const auto& [key, value] : req.headers)
      recorded.headers.emplace(utf8::ascii_lower(key), value);
    recorded.body = req.body;
    recorded.remote_port = req.remote_port;
    ScriptedResponse response = answer(recorded);
    // The wait comes after answer() has released mutex_, so a slow response doesn't block other
    // requests or the test's own calls.
    if (response.delay.count() > 0) std::this_thread::sleep_for(response.delay);
    res.status = response.status;
    for (const auto& [key, value] : response.headers) res.set_header(key, value);
    res.set_content(response.body, response.content_type);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Patch(".*", handle);
  server_->Delete(".*", handle);
  server_->Options(".*", handle);
  // Without this, an answer's second write on a kept-alive connection waits for the client's
  // delayed acknowledgement (about 40 ms a request).
  server_->set_tcp_nodelay(true);
  // Binding on this thread makes port_ known before the constructor returns, and lets a failure
  // throw while there is no running thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind to 127.0.0.1");
  // The loop after this holds the constructor until the server runs, so a test can connect at
  // once.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TestServer::~TestServer() {
  // The server waits on each kept-alive connection until the client closes it.
  close_idle_connections();
  // listen_after_bind() returns once the server is stopped, so stop() has to come before the join.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestServer::on(const std::string& method, const std::string& path, ScriptedResponse response) {
  on(method, path, [response](const RecordedRequest&) { return response; });
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Adding an answer doesn't reset the served count of its route.
  routes_[{method, path}].push_back(std::move(handler));
}

void TestServer::otherwise(Handler handler) {
  std::lock_guard lock(mutex_);
  otherwise_ = std::move(handler);
}

ScriptedResponse TestServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Logged before the handler runs, so a handler that calls requests() finds its own request
    // there.
    requests_.push_back(request);
    auto key = std::make_pair(request.method, request.path);
    auto it = routes_.find(key);
    if (it == routes_.end() || it->second.empty()) {
      handler = otherwise_;
    } else {
      std::size_t& served = served_[key];
      // With answers A and B, requests take indexes 0, 1, 1, so B repeats. If A alone has served
      // three requests and B and C are then added, the next index is min(3, 2) = 2: C is sent and
      // B is skipped.
      handler = it->second[std::min(served, it->second.size() - 1)];
      ++served;
    }
  }
  // Called on a copy and without the lock, since a handler may call on() or requests(), which lock
  // the same non-recursive mutex.
  return handler(request);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> TestServer::requests(const std::string& method,
                                                  const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

std::size_t TestServer::count(const std::string& method, const std::string& path) const {
  return requests(method, path).size();
}

RecordedRequest TestServer::last() const {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) throw std::runtime_error("the test server received no request");
  return requests_.back();
}

void TestServer::clear_requests() {
  // Empties the log but leaves served_ alone, so queued answers carry on from where they were.
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace ferrow::testing
