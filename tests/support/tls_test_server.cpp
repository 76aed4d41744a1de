/*
 * Serves HTTPS on the loopback address with certificates it makes in memory, and counts handshakes
 * by kind. The constructor creates an authority and a server certificate signed by it, writes the
 * authority's certificate to disk for the client, hooks an OpenSSL callback into the server's
 * context and then starts listening on a thread. The callback finds its way back to the
 * TlsTestServer through the context's app data. The counters are atomic because server threads
 * raise them while the test reads them.
 */
#include "support/tls_test_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace ferrow::testing {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Adds one extension from its textual value. The context carries issuer and subject because some
// values are computed from them: "hash" from the subject's public key, "keyid" from the issuer's
// key identifier.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("test certificate: bad extension");
  // X509_add_ext stores a copy at the end of the list, so the local extension still has to be
  // freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by the issuer (itself when `issuer` is null), valid for a day.
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      long serial) {
  Cert cert(X509_new());
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past makes the certificate valid at once, even when clocks differ a
  // little.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject name must be filled in before it
  // is copied as the issuer name.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // The subject key identifier goes first: for a self-signed certificate the authority key
  // identifier on the next step is read from this same certificate.
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (!issuer) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients connect by address, so the host check needs an IP entry; a DNS entry wouldn't match.
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signing comes last because the signature covers the fields and extensions set above. A null
  // issuer_key means the certificate signs itself with its own key.
  if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()))
    throw std::runtime_error("test certificate: could not sign");
  return cert;
}

void write_pem(const std::filesystem::path& file, X509* cert) {
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  if (!out) throw std::runtime_error("test certificate: cannot write " + file.string());
  PEM_write_X509(out, cert);
  std::fclose(out);
}

void on_handshake_step(const SSL* ssl, int where, int /*ret*/) {
  // OpenSSL calls this at many points of a connection; the other events are ignored.
  if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
  // TLS 1.3 reports session tickets sent after the handshake as further handshakes: a
  // connection counts once.
  static const int counted = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  SSL* mutable_ssl = const_cast<SSL*>(ssl);
  if (SSL_get_ex_data(mutable_ssl, counted)) return;
  // Any non-null value marks the connection as counted, so its own pointer will do.
  SSL_set_ex_data(mutable_ssl, counted, mutable_ssl);
  auto* server = static_cast<TlsTestServer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (server) server->count_handshake(SSL_session_reused(mutable_ssl) == 1);
}

}  // namespace

TlsTestServer::TlsTestServer(const std::filesystem::path& folder) : ca_file_(folder / "ca.pem") {
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) throw std::runtime_error("test certificate: no key");
  // The authority has to exist before the server certificate it signs. The serials differ because
  // issuer and serial together identify a certificate.
  Cert ca = make_certificate(ca_key.get(), "FerrowSocial test authority", nullptr, nullptr, 1);
  Cert cert = make_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);
  write_pem(ca_file_, ca.get());

  server_ = std::make_unique<httplib::SSLServer>(cert.get(), server_key.get());
  if (!server_->is_valid()) throw std::runtime_error("test TLS server could not start");
  SSL_CTX* context = server_->ssl_context();
  // App data and callback are in place before the thread listens, so no handshake goes uncounted.
  SSL_CTX_set_app_data(context, this);
  SSL_CTX_set_info_callback(context, on_handshake_step);
  // Up to 1000 requests may share a connection, so in shorter runs the connection count reflects
  // the client's reuse, not this limit.
  server_->set_keep_alive_max_count(1000);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test TLS server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TlsTestServer::~TlsTestServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TlsTestServer::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TlsTestServer::on_get(const std::string& path, Handler handler) {
  // The handler runs on the server's threads, so state it shares with the test needs its own
  // synchronisation. The parameters are copied into a plain multimap, which keeps httplib types
  // out of Handler.
  server_->Get(path, [this, handler = std::move(handler)](const httplib::Request& request,
                                                          httplib::Response& response) {
    ++requests_;
    std::multimap<std::string, std::string> params(request.params.begin(), request.params.end());
    response.set_content(handler(params), "application/json; charset=utf-8");
  });
}

void TlsTestServer::count_handshake(bool resumed) {
  // The conditional yields the chosen counter itself, so the increment changes that member.
  ++(resumed ? resumed_handshakes_ : full_handshakes_);
}

}  // namespace ferrow::testing
