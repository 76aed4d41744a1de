#pragma once
// Windows keeps its trusted certificate authorities in the system's "ROOT" store, not in files
// OpenSSL could read: these put them into an OpenSSL context, so TLS checks a server's chain as
// strictly as on Linux.

struct ssl_ctx_st;

namespace ferrow::platform {

// Every certificate of the current user's and the machine's trusted root authorities goes into
// the context's store. Returns how many were added; 0 leaves the context trusting nobody.
int add_system_root_certificates(ssl_ctx_st* context);

// The same from any open CryptoAPI store (an HCERTSTORE).
int add_root_certificates_from(ssl_ctx_st* context, void* cert_store);

}  // namespace ferrow::platform
