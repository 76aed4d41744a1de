// OpenSSL opened on demand. Its TLS half (libssl) speaks only for the WebSocket stream, and its
// crypto half hashes, encodes and draws random bytes for sign-ins and uploads; libcurl brings
// both in any case once the window is up.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "platform/linux/on_demand/library.hpp"

namespace {

// libssl depends on libcrypto, so loading it brings the other half in as well. The two sonames
// carry the same major version and must change together, along with the OpenSSL headers this file
// is compiled against, because objects cross between the halves: BIO_new_bio_pair in libcrypto
// makes the BIOs that SSL_set_bio in libssl takes over.
constinit ferrow::platform::OnDemandLibrary ssl_library("libssl.so.3");
// Hashing, Base64 and random bytes need no TLS, so SHA256, EVP_EncodeBlock and RAND_bytes are tied
// to this object and not to ssl_library. libcrypto also holds the error queue that libssl fills:
// after an SSL_ call fails, ERR_get_error takes the oldest entry from the calling thread's queue.
// Both halves must therefore share one loaded libcrypto, or the reasons for a failed handshake
// would not be found there.
constinit ferrow::platform::OnDemandLibrary crypto_library("libcrypto.so.3");

// The constant exists for the call in its initialiser, which runs while the program's globals are
// set up. Both library objects are constinit, so they are complete by then whatever order the
// source files are initialised in, and their static storage keeps the two addresses valid after
// the call returns. A further library declared here would need its address in this list to be
// covered by the call.
const bool opened_after_paint =
    ferrow::platform::open_after_first_paint({&crypto_library, &ssl_library});

}  // namespace

// Some of these names may not appear at any call site, because OpenSSL's headers wrap them in
// macros: SSL_CTX_set_mode becomes SSL_CTX_ctrl, SSL_set_tlsext_host_name becomes SSL_ctrl,
// BIO_reset becomes BIO_ctrl and OPENSSL_free becomes CRYPTO_free. Search for the macros before
// removing an entry. The last list must keep the parameters' order: swapping rbio and wbio in
// SSL_set_bio would still compile, yet cross the two directions. Each function must name the
// library that exports it, even for a pair used together: SSL_get_ex_data_X509_STORE_CTX_idx is in
// libssl, X509_STORE_CTX_get_ex_data in libcrypto.
FERROW_ON_DEMAND(ssl_library, const SSL_METHOD*, TLS_client_method, (void), ())
FERROW_ON_DEMAND(ssl_library, SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method))
FERROW_ON_DEMAND(ssl_library, void, SSL_CTX_free, (SSL_CTX * ctx), (ctx))
FERROW_ON_DEMAND(ssl_library, long, SSL_CTX_ctrl, (SSL_CTX * ctx, int cmd, long larg, void* parg),
                 (ctx, cmd, larg, parg))
FERROW_ON_DEMAND(ssl_library, uint64_t, SSL_CTX_set_options, (SSL_CTX * ctx, uint64_t options),
                 (ctx, options))
FERROW_ON_DEMAND(ssl_library, int, SSL_CTX_set_default_verify_paths, (SSL_CTX * ctx), (ctx))
FERROW_ON_DEMAND(ssl_library, void, SSL_CTX_set_verify,
                 (SSL_CTX * ctx, int mode, SSL_verify_cb callback), (ctx, mode, callback))
FERROW_ON_DEMAND(ssl_library, SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* ctx),
                 (ctx))
FERROW_ON_DEMAND(ssl_library, void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * ctx), (ctx))
FERROW_ON_DEMAND(ssl_library, void, SSL_CTX_set_default_passwd_cb_userdata,
                 (SSL_CTX * ctx, void* data), (ctx, data))
FERROW_ON_DEMAND(ssl_library, void*, SSL_CTX_get_ex_data, (const SSL_CTX* ctx, int index),
                 (ctx, index))
FERROW_ON_DEMAND(ssl_library, int, SSL_CTX_set_ex_data, (SSL_CTX * ctx, int index, void* data),
                 (ctx, index, data))
FERROW_ON_DEMAND(ssl_library, SSL*, SSL_new, (SSL_CTX * ctx), (ctx))
FERROW_ON_DEMAND(ssl_library, void, SSL_free, (SSL * ssl), (ssl))
FERROW_ON_DEMAND(ssl_library, long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg),
                 (ssl, cmd, larg, parg))
FERROW_ON_DEMAND(ssl_library, void, SSL_set_bio, (SSL * ssl, BIO* rbio, BIO* wbio),
                 (ssl, rbio, wbio))
FERROW_ON_DEMAND(ssl_library, void, SSL_set_verify, (SSL * ssl, int mode, SSL_verify_cb callback),
                 (ssl, mode, callback))
FERROW_ON_DEMAND(ssl_library, int, SSL_get_verify_mode, (const SSL* ssl), (ssl))
FERROW_ON_DEMAND(ssl_library, void*, SSL_get_ex_data, (const SSL* ssl, int index), (ssl, index))
FERROW_ON_DEMAND(ssl_library, int, SSL_set_ex_data, (SSL * ssl, int index, void* data),
                 (ssl, index, data))
FERROW_ON_DEMAND(ssl_library, int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), ())
FERROW_ON_DEMAND(ssl_library, int, SSL_connect, (SSL * ssl), (ssl))
FERROW_ON_DEMAND(ssl_library, int, SSL_accept, (SSL * ssl), (ssl))
FERROW_ON_DEMAND(ssl_library, int, SSL_read, (SSL * ssl, void* buffer, int size),
                 (ssl, buffer, size))
FERROW_ON_DEMAND(ssl_library, int, SSL_write, (SSL * ssl, const void* buffer, int size),
                 (ssl, buffer, size))
FERROW_ON_DEMAND(ssl_library, int, SSL_get_error, (const SSL* ssl, int code), (ssl, code))
FERROW_ON_DEMAND(ssl_library, int, SSL_shutdown, (SSL * ssl), (ssl))
FERROW_ON_DEMAND(ssl_library, int, SSL_get_shutdown, (const SSL* ssl), (ssl))

FERROW_ON_DEMAND(crypto_library, int, BIO_new_bio_pair,
                 (BIO * *bio1, size_t writebuf1, BIO** bio2, size_t writebuf2),
                 (bio1, writebuf1, bio2, writebuf2))
FERROW_ON_DEMAND(crypto_library, long, BIO_ctrl, (BIO * bio, int cmd, long larg, void* parg),
                 (bio, cmd, larg, parg))
FERROW_ON_DEMAND(crypto_library, size_t, BIO_ctrl_pending, (BIO * bio), (bio))
FERROW_ON_DEMAND(crypto_library, int, BIO_read, (BIO * bio, void* data, int length),
                 (bio, data, length))
FERROW_ON_DEMAND(crypto_library, int, BIO_write, (BIO * bio, const void* data, int length),
                 (bio, data, length))
FERROW_ON_DEMAND(crypto_library, int, BIO_free, (BIO * bio), (bio))
FERROW_ON_DEMAND(crypto_library, void, CRYPTO_free, (void* pointer, const char* file, int line),
                 (pointer, file, line))
FERROW_ON_DEMAND(crypto_library, unsigned long, ERR_get_error, (void), ())
FERROW_ON_DEMAND(crypto_library, void, ERR_clear_error, (void), ())
FERROW_ON_DEMAND(crypto_library, const char*, ERR_lib_error_string, (unsigned long error), (error))
FERROW_ON_DEMAND(crypto_library, const char*, ERR_reason_error_string, (unsigned long error),
                 (error))
FERROW_ON_DEMAND(crypto_library, int, EVP_EncodeBlock,
                 (unsigned char* to, const unsigned char* from, int length), (to, from, length))
FERROW_ON_DEMAND(crypto_library, int, EVP_DecodeBlock,
                 (unsigned char* to, const unsigned char* from, int length), (to, from, length))
FERROW_ON_DEMAND(crypto_library, int, RAND_bytes, (unsigned char* buffer, int size), (buffer, size))
FERROW_ON_DEMAND(crypto_library, unsigned char*, SHA256,
                 (const unsigned char* data, size_t size, unsigned char* digest),
                 (data, size, digest))
FERROW_ON_DEMAND(crypto_library, X509*, X509_STORE_CTX_get_current_cert,
                 (const X509_STORE_CTX* ctx), (ctx))
FERROW_ON_DEMAND(crypto_library, int, X509_STORE_CTX_get_error_depth, (const X509_STORE_CTX* ctx),
                 (ctx))
FERROW_ON_DEMAND(crypto_library, void*, X509_STORE_CTX_get_ex_data,
                 (const X509_STORE_CTX* ctx, int index), (ctx, index))
FERROW_ON_DEMAND(crypto_library, int, X509_check_host,
                 (X509 * certificate, const char* name, size_t length, unsigned int flags,
                  char** peer_name),
                 (certificate, name, length, flags, peer_name))
FERROW_ON_DEMAND(crypto_library, int, X509_check_ip_asc,
                 (X509 * certificate, const char* address, unsigned int flags),
                 (certificate, address, flags))
