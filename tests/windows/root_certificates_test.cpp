// The root store as PEM, which the HTTP client hands to Schannel beside an
// extra trusted certificate (ORLIX_CA_FILE).

#include "windows_test_support.hpp"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include "platform/root_certificates.hpp"

namespace orlix::platform {
namespace {

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

TEST(WindowsRootCertificates, EveryCertificateOfTheStoreAsOnePemBlock) {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    ASSERT_NE(store, nullptr);
    std::size_t in_store = 0;
    for (const CERT_CONTEXT* c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;) ++in_store;
    CertCloseStore(store, 0);
    ASSERT_GT(in_store, 0u) << "the prefix's root store is empty";

    const std::string pem = system_root_certificates_pem();
    EXPECT_EQ(count_of(pem, "-----BEGIN CERTIFICATE-----\n"), in_store);
    EXPECT_EQ(count_of(pem, "-----END CERTIFICATE-----\n"), in_store);
    // LF line ends alone, as a PEM bundle reader expects of every line.
    EXPECT_EQ(pem.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace orlix::platform
