#pragma once
// Debian's minisign as an independent signer for update packages: key pairs
// made and files signed at test time.

#include <filesystem>
#include <string>
#include <string_view>

namespace orlix::test {

struct MinisignKeyPair {
    std::filesystem::path public_key_file;
    std::filesystem::path secret_key_file;
    std::string public_key_base64;  // base64 of the whole public-key file, as the launcher is configured
};

// A new unencrypted key pair `<name>.pub` / `<name>.key` in `dir`.
MinisignKeyPair make_minisign_key_pair(const std::filesystem::path& dir, const std::string& name);

// The same, the secret key encrypted with `password` (minisign reads it from
// its input when that is no terminal).
MinisignKeyPair make_encrypted_minisign_key_pair(const std::filesystem::path& dir, const std::string& name,
                                                 const std::string& password);

// Whether Debian's minisign accepts `signature_file` for `file` under the key.
bool minisign_verifies(const std::filesystem::path& public_key_file, const std::filesystem::path& file,
                       const std::filesystem::path& signature_file);

enum class SignatureFormat { Prehashed, Legacy };  // minisign's default, and -l

// Signs `file` and answers the base64 of the signature file, as a manifest
// carries it; with minisign's own trusted comment unless one is given.
std::string minisign_sign(const MinisignKeyPair& keys, const std::filesystem::path& file, SignatureFormat format,
                          const std::string& trusted_comment = "");

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

}  // namespace orlix::test
