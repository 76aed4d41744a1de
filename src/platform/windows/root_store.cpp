#include "platform/windows/root_store.hpp"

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

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ferrow::platform {

int add_root_certificates_from(ssl_ctx_st* context, void* cert_store) {
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  int added = 0;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(static_cast<HCERTSTORE>(cert_store), cert))) {
    const unsigned char* der = cert->pbCertEncoded;
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
    // One the parser does not take is skipped: the others still count.
    if (!x509) continue;
    if (X509_STORE_add_cert(store, x509) == 1) ++added;
    X509_free(x509);
  }
  return added;
}

int add_system_root_certificates(ssl_ctx_st* context) {
  // "ROOT" joins the user's own trusted roots with the machine's.
  HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT");
  if (!roots) return 0;
  const int added = add_root_certificates_from(context, roots);
  CertCloseStore(roots, 0);
  return added;
}

}  // namespace ferrow::platform
