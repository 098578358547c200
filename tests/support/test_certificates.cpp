/*
 * Makes a self-signed authority and a server certificate signed by it, and writes both as PEM
 * files together with the server's key. For each certificate the order is common fields, issuer,
 * extensions, signature, because the signature covers all that was set before it. A failed check
 * throws, and the handles free what was made so far. The authority's key is never written out, so
 * nothing more can be signed with it after the call.
 */
#include "support/test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/handle.hpp"
#include "tools/devservices/certificate_signing.hpp"

namespace orlix::test {
namespace {

using Key = Handle<EVP_PKEY, &EVP_PKEY_free>;
using Certificate = Handle<X509, &X509_free>;
using File = Handle<FILE, &fclose>;

void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(std::string("test certificates: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    require(devservices::add_certificate_extension(cert, issuer, nid, value), "extension");
}

void sign(X509* cert, EVP_PKEY* key, const char* what) { require(devservices::sign_at_full_width(cert, key), what); }

// Leaves the issuer unset and the certificate unsigned; both are the caller's job.
Certificate make_certificate(EVP_PKEY* key, const char* common_name, long serial) {
    Certificate cert(X509_new());
    require(cert != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a client whose clock runs slightly behind still accepts it; the
    // end is 30 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    return cert;
}

// Either pointer may be null and is then left out. The key is written without a passphrase.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    File file(std::fopen(path.c_str(), "wb"));
    require(file != nullptr, "open output");
    if (cert) require(PEM_write_X509(file.get(), cert) == 1, "write certificate");
    if (key) require(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    require(ca_key && server_key, "key generation");

    Certificate ca = make_certificate(ca_key.get(), "Orlix Test CA", 1);
    // Subject and issuer are the same name, which makes this the root of the chain.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The hash is taken from the public key, which make_certificate has already set.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    sign(ca.get(), ca_key.get(), "sign CA");

    Certificate server = make_certificate(server_key.get(), "127.0.0.1", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Clients compare the host in the URL with these names, so a URL with the bare IP needs the IP
    // entry.
    add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    sign(server.get(), ca_key.get(), "sign server");

    TestCertificates files{directory / "ca.pem", directory / "server.pem", directory / "server-key.pem"};
    write_pem(files.ca_certificate, ca.get(), nullptr);
    write_pem(files.server_certificate, server.get(), nullptr);
    write_pem(files.server_key, nullptr, server_key.get());
    return files;
}

}  // namespace orlix::test
