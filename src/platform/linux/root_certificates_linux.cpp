#include "platform/root_certificates.hpp"

namespace orlix::platform {

// OpenSSL is given the system's directory of roots by path (CURLOPT_CAPATH).
std::string system_root_certificates_pem() { return {}; }

}  // namespace orlix::platform
