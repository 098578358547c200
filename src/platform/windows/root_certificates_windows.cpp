#include <windows.h>
#include <wincrypt.h>

#include "base/handle.hpp"
#include "platform/root_certificates.hpp"

namespace orlix::platform {
namespace {

void close_store(HCERTSTORE store) { CertCloseStore(store, 0); }
using StoreHandle = Handle<void, &close_store>;

// One certificate's DER bytes as a PEM block with 64-character lines.
std::string pem_block(const CERT_CONTEXT& certificate) {
    DWORD size = 0;
    const DWORD flags = CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR;
    if (!CryptBinaryToStringA(certificate.pbCertEncoded, certificate.cbCertEncoded, flags, nullptr, &size)) return {};
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(certificate.pbCertEncoded, certificate.cbCertEncoded, flags, text.data(), &size)) return {};
    text.resize(size);
    return text;
}

}  // namespace

std::string system_root_certificates_pem() {
    // The current user's view of the store: the machine's roots and the user's own.
    StoreHandle store(CertOpenSystemStoreW(0, L"ROOT"));
    if (!store) return {};
    std::string pem;
    const CERT_CONTEXT* certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store.get(), certificate)) != nullptr) {
        pem += pem_block(*certificate);
    }
    return pem;
}

}  // namespace orlix::platform
