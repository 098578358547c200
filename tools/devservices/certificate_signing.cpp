#include "tools/devservices/certificate_signing.hpp"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/x509v3.h>

namespace orlix::devservices {
namespace {

// Wine's crypt32 (8.0, dlls/crypt32/cert.c, CNG_PrepareSignatureECC) hands an
// ECDSA signature to BCrypt as r and s joined at their encoded lengths, not
// padded to the curve's 32 bytes: a certificate whose signature has a shorter
// r or s (one in about 128) fails its chain check ("CertGetCertificateChain
// error mask: 0x00000008", not signature-valid), and a launcher under Wine
// then fails with "error sending request". Windows pads them. Certificates
// are signed again until both are full width; this can go once Wine pads.
namespace wine_ecdsa_width {

bool has_full_width_signature(const X509* cert) {
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, cert);
    const unsigned char* der = signature->data;
    ECDSA_SIG* decoded = d2i_ECDSA_SIG(nullptr, &der, signature->length);
    if (!decoded) return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(decoded, &r, &s);
    const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
    ECDSA_SIG_free(decoded);
    return full;
}

}  // namespace wine_ecdsa_width
}  // namespace

bool add_certificate_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (extension == nullptr) return false;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    return true;
}

bool sign_at_full_width(X509* cert, EVP_PKEY* key) {
    do {
        if (X509_sign(cert, key, EVP_sha256()) <= 0) return false;
    } while (!wine_ecdsa_width::has_full_width_signature(cert));
    return true;
}

}  // namespace orlix::devservices
