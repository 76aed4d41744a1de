// The transport over HTTPS, against a loopback server with a certificate authority made for the
// test: the client trusts it through the transport's certificate file, never by turning the
// checks off.
#include <gtest/gtest.h>

#include "net/http.hpp"
#include "net/mastodon_client.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_test_server.hpp"

namespace ferrow {
namespace {

using testing::TlsTestServer;

// Newest-first posts with ids 200..1, served by limit and max_id as a Mastodon timeline.
std::string home_page(const std::multimap<std::string, std::string>& params) {
  auto param = [&](const char* name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  const int limit = std::stoi(param("limit"));
  const int below = param("max_id").empty() ? 201 : std::stoi(param("max_id"));
  Json posts = Json::array();
  for (int id = below - 1; id >= 1 && static_cast<int>(posts.size()) < limit; --id)
    posts.push_back({{"id", std::to_string(id)}, {"content", "<p>post</p>"}});
  return posts.dump();
}

class HttpsTransportTest : public ::testing::Test {
 protected:
  HttpsTransportTest() {
    server_.on_get("/api/v1/timelines/home", home_page);
    // Connections and sessions of earlier tests are not this server's.
    close_idle_connections();
  }
  ~HttpsTransportTest() override {
    set_transport_options(saved_);
    close_idle_connections();
  }
  void trust_test_authority() {
    TransportOptions options = saved_;
    options.ca_file = server_.ca_file().string();
    set_transport_options(options);
  }
  MastodonClient client() {
    Account account;
    account.instance = server_.url();
    account.access_token = "token";
    account.account_id = "1";
    return MastodonClient(account);
  }

  testing::TempDir temp_;
  TlsTestServer server_{temp_.path()};
  TransportOptions saved_ = transport_options();
};

TEST_F(HttpsTransportTest, AHomeLoadOf200UsesOneConnectionAndOneFullHandshake) {
  trust_test_authority();
  MastodonClient home = client();
  EXPECT_EQ(home.timeline("Home", 200).size(), 200u);
  EXPECT_EQ(server_.requests(), 5);
  EXPECT_EQ(server_.connections(), 1);
  EXPECT_EQ(server_.full_handshakes(), 1);

  // Once the connection is gone, the next load resumes the TLS session instead.
  close_idle_connections();
  EXPECT_EQ(home.timeline("Home", 200).size(), 200u);
  EXPECT_EQ(server_.connections(), 2);
  EXPECT_EQ(server_.full_handshakes(), 1);
}

TEST_F(HttpsTransportTest, ACertificateNotSignedByATrustedAuthorityIsRefused) {
  // The system's authorities do not know the test's.
  EXPECT_THROW(client().timeline("Home", 40), NetworkError);
  EXPECT_EQ(server_.requests(), 0);
}

}  // namespace
}  // namespace ferrow
