#pragma once
// The steps of making a certificate that the development services and the
// tests' own HTTPS servers share: adding an extension, and signing so that
// every client the launcher runs on accepts the signature.

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace orlix::devservices {

// Adds the extension `nid` with its configuration text `value` (as in an
// OpenSSL configuration file), `issuer` naming the signer. False when the text
// does not make an extension.
bool add_certificate_extension(X509* cert, X509* issuer, int nid, const char* value);

// Signs with SHA-256 and `key` (P-256), again until the signature's r and s
// are both full width. False when signing fails.
bool sign_at_full_width(X509* cert, EVP_PKEY* key);

}  // namespace orlix::devservices
