#pragma once
// The studio's minisign secret key, read from its key file, and the public
// half that launchers are built with.
//
// Key file: "untrusted comment: <text>\n" + base64 of
//   "Ed" | KDF ("Sc" scrypt, or two zero bytes: none) | "B2" | salt (32) |
//   opslimit (8, little-endian) | memlimit (8, little-endian) |
//   key id (8) + Ed25519 secret key (64) + checksum (32)
// where the last 104 bytes are XORed with the scrypt stream of the password
// when the key is encrypted, and the checksum is BLAKE2b-256 of "Ed", the key
// id and the secret key (minisign leaves it zero for a key without password).
// A wrong password shows as a wrong checksum; a damaged key as a checksum or
// a public half that does not match.
//
// Failure texts:
//   "The signing key <label> is not a minisign secret key file: <why>."
//   "The signing key <label> is encrypted; name a file holding its password in ORLIX_PUBLISH_SIGNING_PASSWORD_FILE."
//   "The signing key <label> does not open with the password from ORLIX_PUBLISH_SIGNING_PASSWORD_FILE."
//   "The signing key <label> is damaged: its checksum does not match."
//   "The signing key <label> is damaged: its two halves do not belong together."
//   "The signing key <label> cannot be opened: the key derivation failed (too little memory?)."
//   "The signing key <label> is encrypted, and this build of orlix-publish cannot open encrypted keys; sign where it can (the Linux build), or with a key without password kept as a secret of its own."
//     (the Windows build, whose libsodium has no scrypt)

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_bytes.hpp"

namespace orlix::publish {

using SigningKeyId = std::array<std::uint8_t, 8>;

struct SigningKey {
    SigningKeyId key_id{};
    SecretBytes secret{64};  // Ed25519: seed, then the public key
};

// Reads a key file's text. `password` is used only for an encrypted key; its
// last line end, if any, is not part of it. `label` names the file in texts.
Result<SigningKey> read_signing_key(std::string_view file_text, const SecretText* password, std::string_view label);

// The public key file that belongs to the key, as minisign writes it:
// "untrusted comment: minisign public key <KEY ID>\n" + base64("Ed" + key id + public key) + "\n".
std::string public_key_file(const SigningKey& key);

// The key id as minisign shows it: its bytes in reverse order, upper-case hex.
std::string key_id_text(const SigningKeyId& key_id);

// A password as read from its file: without the one line end a text editor
// or `echo` leaves at its end.
SecretText password_from_file_text(std::string text);

}  // namespace orlix::publish
