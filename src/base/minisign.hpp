#pragma once
// minisign public keys and signatures, and the check of a package against them
// (Ed25519 through libsodium).
//
// Public key as configured: base64 of the two-line key file
//   "untrusted comment: <text>\n" + base64("Ed" + key id (8) + Ed25519 key (32)) + "\n"
// Signature as a manifest carries it: base64 of the four-line signature file
//   "untrusted comment: <text>\n" + base64(algorithm (2) + key id (8) + signature (64)) + "\n"
//   "trusted comment: <text>\n" + base64(signature over the signature and the trusted comment) + "\n"
// Algorithm "ED" signs the BLAKE2b-512 digest of the data, the legacy "Ed" the data itself.
//
// The same signature file as it lies beside a signed file: the four lines
// themselves, not their base64.
//
// Failure texts:
//   "invalid update public key: <why>" ("invalid content store public key: <why>"
//                                       for the content store's key)
//   "invalid update signature: <why>"
//   "the update is signed with another key"
//   "the update's signature does not verify"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm { Prehashed, Legacy };  // "ED", "Ed"

struct PackageSignature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without its "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};
};

// Whose key a configured text is: its failure texts name it.
enum class KeyRole { Update, ContentStore };

Result<PublicKey> parse_public_key(std::string_view base64_key_file, KeyRole role = KeyRole::Update);
Result<PackageSignature> parse_signature(std::string_view base64_signature_file);
// The signature file's own bytes (a ".minisig" file).
Result<PackageSignature> parse_signature_file(std::string_view signature_file);

// Checks `data` against the signature and the key: same key id, the data's
// signature, and the signature over the trusted comment. Safe from any thread.
Status verify_signature(std::span<const std::uint8_t> data, const PackageSignature& signature, const PublicKey& key);

// parse_public_key, parse_signature and verify_signature in one.
Status verify_package(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                      std::string_view base64_public_key_file);

}  // namespace orlix
