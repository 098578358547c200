#pragma once
// How this run signs the catalogues it writes, and with which public key it
// checks the ones it reads. Secrets come from files named in the
// environment, never from the command line:
//   ORLIX_PUBLISH_SIGNING_KEY            the minisign secret key file
//   ORLIX_PUBLISH_SIGNING_PASSWORD_FILE  a file holding its password (an encrypted key)
//   ORLIX_CONTENT_PUBKEY                 the public key launchers are built with
//                                        (base64 of the .pub file), for checks
// Without ORLIX_CONTENT_PUBKEY the checks use the signing key's public half.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/signing/signing_key.hpp"

namespace orlix::publish {

// The process environment, or a table in tests.
using SigningEnvironment = std::function<std::optional<std::string>(const char* name)>;

enum class UnsignedRequest { No, Yes };  // --unsigned

struct CatalogueSigning {
    std::shared_ptr<const SigningKey> key;  // none: catalogues are written unsigned
    std::string key_label;  // the key file, as texts name it
    UnsignedRequest unsigned_request = UnsignedRequest::No;
    std::optional<unsigned> expires_in_days;  // --expires-in
    Clock::time_point now = Clock::now();
    std::optional<std::string> public_key;  // base64 of a .pub file; none: signatures are not checked
};

inline constexpr const char* unsigned_with_key_text =
    "--unsigned and a signing key (ORLIX_PUBLISH_SIGNING_KEY) exclude each other; give one of them.";

// Reads the key (and its password) named in the environment. Fails with
// unsigned_with_key_text (a usage error), the
// key reader's texts, "The signing key file <path> cannot be read: …", "The
// password file <path> cannot be read: …", the public key's text, and
// "The signing key <path> (key <id>) is not the key ORLIX_CONTENT_PUBKEY names (key <id>): launchers built with that key would refuse what it signs."
Result<CatalogueSigning> load_signing(const SigningEnvironment& environment, UnsignedRequest unsigned_request,
                                      std::optional<unsigned> expires_in_days, Clock::time_point now);

}  // namespace orlix::publish
