#pragma once
// The signature that lets a launcher trust a catalogue: minisign's format
// over the catalogue's exact bytes, stored as "signatures/<sha256 hex of the
// bytes>.minisig" beside the catalogue. The name follows from the bytes, so
// nobody can ask for the next catalogue's signature before it exists (and
// leave a cached 404 at a CDN's edge), and a signature never changes.
//
// The file: "untrusted comment: <text>\n" + base64("ED" + key id + signature
// of the BLAKE2b-512 digest of the bytes) + "\n" + "trusted comment: <text>\n"
// + base64(signature of the first signature and the trusted comment) + "\n".

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "tools/publish/signing/signing_key.hpp"

namespace orlix::publish {

inline constexpr std::string_view signatures_folder = "signatures/";

// "signatures/<sha256 hex>.minisig" for these catalogue bytes, relative to
// the catalogue's own store (a channel's view prefixes it).
std::string signature_name(std::string_view catalogue_bytes);

// A signature file for `bytes`; the trusted comment is one line of text
// (line ends in it are replaced by blanks).
std::string sign_bytes(std::string_view bytes, const SigningKey& key, std::string_view trusted_comment);

// What a signature file says about bytes under a public key in the base64
// form of public_key_base64().
enum class SignatureCheck { Good, OtherKey, Bad, Unreadable };
struct CheckedSignature {
    SignatureCheck check = SignatureCheck::Unreadable;
    std::string trusted_comment;  // when Good
    std::string why;  // what the verifier said otherwise
};
CheckedSignature check_signature(std::string_view bytes, std::string_view signature_file,
                                 std::string_view public_key_base64);

// A public key as given (a .pub file's text or the base64 of it) in the
// base64 form launchers take; fails with "The public key <label> is not a
// minisign public key: <why>."
Result<std::string> public_key_base64(std::string_view given, std::string_view label);

}  // namespace orlix::publish
