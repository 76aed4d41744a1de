#pragma once
// A loopback HTTPS server for service tests, with a certificate authority and a certificate for
// 127.0.0.1 made when it starts. It counts the TLS connections it accepts and how many of them
// began with a full handshake rather than a resumed session.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace ferrow::testing {

class TlsTestServer {
 public:
  // The answer body (JSON) to a GET of a path, given its query parameters.
  using Handler = std::function<std::string(const std::multimap<std::string, std::string>&)>;

  // The authority's certificate is written to `folder`/ca.pem for the client to trust.
  explicit TlsTestServer(const std::filesystem::path& folder);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string url() const;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  void on_get(const std::string& path, Handler handler);

  int connections() const { return full_handshakes_ + resumed_handshakes_; }
  int full_handshakes() const { return full_handshakes_; }
  int requests() const { return requests_; }

  // Called by OpenSSL for each finished handshake.
  void count_handshake(bool resumed);

 private:
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> full_handshakes_ = 0;
  std::atomic<int> resumed_handshakes_ = 0;
  std::atomic<int> requests_ = 0;
};

}  // namespace ferrow::testing
