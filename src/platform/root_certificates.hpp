#pragma once
// The system's trusted root certificates, for a TLS library that would trust a
// given certificate file in their place rather than beside them.

#include <string>

namespace orlix::platform {

// On Windows, the certificates of the system's root store ("ROOT") as PEM
// text, one block each. Empty on Linux, where libcurl's OpenSSL reads the
// system's directory of roots itself, and when the store cannot be read.
std::string system_root_certificates_pem();

}  // namespace orlix::platform
