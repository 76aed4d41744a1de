#pragma once
// A loopback HTTP server for service tests: it answers with scripted responses and records every
// request it receives (method, path, query, headers, body).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace ferrow::testing {

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string query;   // raw text after "?", empty when none
  std::string target;  // the request target exactly as sent (path still percent-encoded)
  std::multimap<std::string, std::string> params;   // decoded query (and form) parameters
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  int remote_port = 0;  // the client's port: requests with the same one came on one connection

  // First value of a header (name in any case), or empty.
  std::string header(const std::string& name) const;
  // All values of a query or form parameter, in order.
  std::vector<std::string> param_values(const std::string& name) const;
  std::string param(const std::string& name) const;
};

struct ScriptedResponse {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
};

class TestServer {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // Answers for `method` and `path` (the path without query). Several calls queue answers used
  // in turn; the last one repeats.
  void on(const std::string& method, const std::string& path, ScriptedResponse response);
  // A handler computes the answer from the request.
  void on(const std::string& method, const std::string& path, Handler handler);
  // Requests that match nothing get this (default: 404 with a JSON error body).
  void otherwise(Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;
  std::size_t count(const std::string& method, const std::string& path) const;
  RecordedRequest last() const;
  void clear_requests();

 private:
  ScriptedResponse answer(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<Handler>> routes_;
  std::map<std::pair<std::string, std::string>, std::size_t> served_;
  Handler otherwise_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace ferrow::testing
