/*
 * Keeps a directory holding a CA certificate, a server certificate signed by that CA, the server's
 * key and a bundle of both certificates. ensure_certificates returns the existing files when
 * usable accepts them; otherwise make_certificates builds and signs everything in memory and only
 * then starts writing. The files form one generation and are replaced together, because the CA's
 * key is gone once the run ends. Failures travel up as texts, while the Handle types own the
 * OpenSSL objects and open files.
 */
#include "tools/devservices/certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <system_error>

#include "base/handle.hpp"
#include "tools/devservices/certificate_signing.hpp"

namespace orlix::devservices {
namespace {

using Key = Handle<EVP_PKEY, &EVP_PKEY_free>;
using Certificate = Handle<X509, &X509_free>;
using File = Handle<FILE, &fclose>;

// Lifetimes are in seconds, as X509_gmtime_adj takes them. Ten years come to 315,360,000, which
// fits even a 32-bit long.
constexpr long kDay = 60L * 60 * 24;
constexpr long kCaLifetime = 10 * 365 * kDay;
constexpr long kServerLifetime = 365 * kDay;

CertificateFiles files_in(const std::filesystem::path& directory) {
    return {.ca_certificate = directory / "ca.pem",
            .server_certificate = directory / "server.pem",
            .server_key = directory / "server-key.pem",
            .launcher_trust = directory / "launcher-trust.pem"};
}

Status add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    if (!add_certificate_extension(cert, issuer, nid, value))
        return fail(std::string("cannot add certificate extension ") + value);
    return Ok{};
}

// Returns a certificate without issuer, extensions or signature, or an empty handle when
// allocation fails. The caller sets the issuer and adds the extensions before signing, since the
// signature covers them and a later change would invalidate it.
Certificate new_certificate(EVP_PKEY* key, const char* common_name, long serial, long lifetime) {
    Certificate cert(X509_new());
    if (!cert) return cert;
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past lets a client whose clock runs a little behind accept a
    // certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orlix development"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    return cert;
}

// Private keys are written readable by the owner only.
enum class Secret { No, Yes };

Status write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key, Secret secret) {
    // fopen asks for mode 0666, so mask 077 creates a new file as 0600 and 022 as 0644. The mask
    // belongs to the whole process and is put back as soon as the file is open.
    const mode_t old_mask = ::umask(secret == Secret::Yes ? 077 : 022);
    File file(std::fopen(path.c_str(), "wb"));
    ::umask(old_mask);
    if (!file) return fail("cannot write " + path.string());
    // Either pointer may be null, and that part is then left out.
    if (cert && PEM_write_X509(file.get(), cert) != 1) return fail("cannot write " + path.string());
    if (key && PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail("cannot write " + path.string());
    return Ok{};
}

// Public certificates only, one after another.
Status write_pem(const std::filesystem::path& path, std::initializer_list<X509*> certificates) {
    const mode_t old_mask = ::umask(022);
    File file(std::fopen(path.c_str(), "wb"));
    ::umask(old_mask);
    if (!file) return fail("cannot write " + path.string());
    for (X509* cert : certificates) {
        if (PEM_write_X509(file.get(), cert) != 1) return fail("cannot write " + path.string());
    }
    return Ok{};
}

bool valid_for_another_day(const std::filesystem::path& certificate) {
    File file(std::fopen(certificate.c_str(), "rb"));
    if (!file) return false;
    Certificate cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!cert) return false;
    std::time_t tomorrow = std::time(nullptr) + kDay;
    // X509_cmp_time gives 1 for a later time, -1 for an earlier or equal one and 0 on error, so an
    // unreadable date counts as expired. A certificate with 20 hours left is refused, one with 30
    // is kept.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}

// One absent file is enough to have the whole set made again. Only the server certificate's date
// is read: the CA made with it lasts ten years against its one. With the error_code overload, a
// failed lookup counts as absent instead of throwing.
bool usable(const CertificateFiles& files) {
    std::error_code ec;
    return std::filesystem::exists(files.ca_certificate, ec) && std::filesystem::exists(files.server_key, ec) &&
           std::filesystem::exists(files.launcher_trust, ec) && valid_for_another_day(files.server_certificate);
}

Status make_certificates(const CertificateFiles& files) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) return fail("cannot generate keys");

    // A fresh serial per run keeps clients from confusing two generations of files.
    const long serial = static_cast<long>(std::time(nullptr));
    Certificate ca = new_certificate(ca_key.get(), "Orlix Development CA", serial, kCaLifetime);
    if (!ca) return fail("cannot make the CA certificate");
    // Issuer and subject are the same name, which makes this the self-signed root of the chain.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    // pathlen:0 lets this CA sign end certificates but no further CAs. The "hash" identifier is
    // computed from the public key, which new_certificate has already set.
    for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                              std::pair{NID_key_usage, "critical,keyCertSign,cRLSign"},
                              std::pair{NID_subject_key_identifier, "hash"}}) {
        if (auto added = add_extension(ca.get(), ca.get(), nid, value); !added) return added;
    }
    if (!sign_at_full_width(ca.get(), ca_key.get())) return fail("cannot sign the CA certificate");

    // The serial must differ from the CA's, as both certificates carry the same issuer name:
    // 1700000000 for the CA gives 1700000001 here.
    Certificate server = new_certificate(server_key.get(), "127.0.0.1", serial + 1, kServerLifetime);
    if (!server) return fail("cannot make the server certificate");
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    // The authority key identifier is copied from the CA's subject key identifier, so the CA must
    // have its extensions by now. Clients match the host they connect to against the alternative
    // names, hence both the address and localhost.
    for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                              std::pair{NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                              std::pair{NID_ext_key_usage, "serverAuth"},
                              std::pair{NID_authority_key_identifier, "keyid:always"},
                              std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"}}) {
        if (auto added = add_extension(server.get(), ca.get(), nid, value); !added) return added;
    }
    if (!sign_at_full_width(server.get(), ca_key.get())) return fail("cannot sign the server certificate");

    // The CA key is not kept: a new server certificate comes with a new CA.
    if (auto written = write_pem(files.server_key, nullptr, server_key.get(), Secret::Yes); !written) return written;
    if (auto written = write_pem(files.server_certificate, server.get(), nullptr, Secret::No); !written) return written;
    if (auto written = write_pem(files.launcher_trust, {server.get(), ca.get()}); !written) return written;
    // usable asks for this file, so a first run that fails before reaching it is made again at the
    // next start.
    return write_pem(files.ca_certificate, ca.get(), nullptr, Secret::No);
}

}  // namespace

Result<Certificates> ensure_certificates(const std::filesystem::path& directory) {
    const CertificateFiles files = files_in(directory);
    if (usable(files)) return Certificates{files, CertificateOrigin::Reused};

    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // A directory that already exists leaves ec clear, so only a real failure ends here.
    if (ec) return fail("cannot create " + directory.string() + ": " + ec.message());
    if (auto made = make_certificates(files); !made) return made.failure();
    return Certificates{files, CertificateOrigin::Made};
}

}  // namespace orlix::devservices
