#pragma once
// The development services' own certificate authority and the server
// certificate for 127.0.0.1 and localhost that it signs. Made on first start and
// kept in the data directory, so the launcher can trust one stable file.

#include <filesystem>

#include "base/result.hpp"

namespace orlix::devservices {

struct CertificateFiles {
    std::filesystem::path ca_certificate;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;
    // The server certificate followed by the CA: hand this to the launcher as
    // ORLIX_CA_FILE. The backend verifies the chain up to the CA; the web view
    // only accepts the server's own certificate, so the file must hold both.
    std::filesystem::path launcher_trust;
};

enum class CertificateOrigin { Reused, Made };

struct Certificates {
    CertificateFiles files;
    CertificateOrigin origin;
};

// Reuses the files in `directory` while the server certificate is valid for at
// least another day; otherwise makes a new CA and server certificate there.
// Fails with a text naming what could not be made or written.
Result<Certificates> ensure_certificates(const std::filesystem::path& directory);

}  // namespace orlix::devservices
