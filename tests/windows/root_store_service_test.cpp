// TLS on Windows trusts the system's root authorities and nothing else: OpenSSL reads no
// certificate files there, so the roots come from CryptoAPI.
#ifdef _WIN32

#include <gtest/gtest.h>

// Asio first: it brings Winsock in before windows.h could bring the old one.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>
// wincrypt.h names macros that OpenSSL's headers use as identifiers.
#undef X509_NAME
#undef X509_EXTENSIONS
#undef PKCS7_ISSUER_AND_SERIAL
#undef PKCS7_SIGNER_INFO
#undef OCSP_REQUEST
#undef OCSP_RESPONSE

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "net/http.hpp"
#include "net/websocket_stream.hpp"
#include "platform/windows/root_store.hpp"

namespace ferrow {
namespace {
using namespace std::chrono_literals;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Gives a unique_ptr ownership of an OpenSSL context, so it is released on every way out of a
// test, including an ASSERT that returns early.
struct ContextFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using Context = std::unique_ptr<SSL_CTX, ContextFree>;
Context client_context() { return Context(SSL_CTX_new(TLS_client_method())); }

// A self-signed certificate for 127.0.0.1, made on the spot, that no system root vouches for.
struct OwnAuthority {
  // Fills in the certificate field by field and signs it last, because the signature covers
  // everything set before it.
  OwnAuthority() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago to an hour from now, so a refusal cannot come from the dates.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, and the key below also signs, which makes the
    // certificate its own root.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    const std::pair<const char*, const char*> extensions[] = {
        {"basicConstraints", "critical,CA:TRUE"}, {"subjectAltName", "IP:127.0.0.1"}};
    for (const auto& [field, value] : extensions) {
      X509_EXTENSION* e = X509V3_EXT_nconf(nullptr, &v3, field, value);
      // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to be
      // freed.
      X509_add_ext(cert, e, -1);
      X509_EXTENSION_free(e);
    }
    X509_sign(cert, key, EVP_sha256());
  }
  ~OwnAuthority() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

// Verifies the certificate against the context's own store alone, with no intermediates passed in.
// X509_verify_cert returns 1 only for a complete chain; 0 and negative errors both count as not
// trusted. No host name is compared here.
bool trusted_by(SSL_CTX* context, X509* cert) {
  X509_STORE_CTX* check = X509_STORE_CTX_new();
  X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context), cert, nullptr);
  const bool ok = X509_verify_cert(check) == 1;
  X509_STORE_CTX_free(check);
  return ok;
}

TEST(WindowsRootStore, TheSystemRootsAreLoadedAndAnUnknownAuthorityIsNotTrusted) {
  OwnAuthority own;
  Context system = client_context();
  EXPECT_GT(platform::add_system_root_certificates(system.get()), 0);
  EXPECT_FALSE(trusted_by(system.get(), own.cert));

  // The same certificate, once a CryptoAPI store holds it, is taken over into the context.
  unsigned char* der = nullptr;
  // With a null pointer passed in, i2d_X509 allocates the buffer itself and returns its length;
  // OPENSSL_free releases it once the store has its own copy.
  const int length = i2d_X509(own.cert, &der);
  ASSERT_GT(length, 0);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ASSERT_TRUE(store);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, length,
                                               CERT_STORE_ADD_ALWAYS, nullptr));
  OPENSSL_free(der);
  Context own_roots = client_context();
  // The store holds exactly one certificate, so the count returned must be 1.
  EXPECT_EQ(platform::add_root_certificates_from(own_roots.get(), store), 1);
  EXPECT_TRUE(trusted_by(own_roots.get(), own.cert));
  CertCloseStore(store, 0);
}

TEST(WindowsRootStore, TheLiveStreamRefusesAServerNoSystemRootVouchesFor) {
  OwnAuthority own;
  asio::ssl::context server_context(asio::ssl::context::tls_server);
  ASSERT_EQ(SSL_CTX_use_certificate(server_context.native_handle(), own.cert), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey(server_context.native_handle(), own.key), 1);
  asio::io_context io;
  // Port 0 lets the system pick a free one, read back below. The acceptor already listens here, so
  // the client may connect before the thread reaches accept.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const int port = acceptor.local_endpoint().port();
  bool handshake_ok = false;
  // The server needs its own thread because both ends of the handshake block. Errors go into a
  // code, since an exception leaving the thread would end the process.
  std::thread server([&] {
    asio::ssl::stream<tcp::socket> tls(io, server_context);
    boost::system::error_code error;
    acceptor.accept(tls.next_layer(), error);
    if (!error) tls.handshake(asio::ssl::stream_base::server, error);
    handshake_ok = !error;
  });
  try {
    run_websocket_stream("wss://127.0.0.1:" + std::to_string(port) + "/api/v1/streaming", {}, 5s,
                         {});
    ADD_FAILURE() << "the stream connected to a server no root vouches for";
  } catch (const NetworkError& error) {
    EXPECT_NE(std::string(error.what()).find("The secure connection to 127.0.0.1 failed"),
              std::string::npos)
        << error.what();
  }
  server.join();
  // Read only after the join, which makes the thread's write visible. A client that refuses the
  // certificate never finishes its side, so the server's handshake fails too.
  EXPECT_FALSE(handshake_ok);
}

}  // namespace
}  // namespace ferrow

#endif  // _WIN32
