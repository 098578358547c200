/*
 * Makes and checks minisign signature files in memory, with libsodium for hashing and signing and
 * the shared minisign parser for reading. Signing hashes the bytes, signs the digest, then signs
 * that signature together with the trusted comment, which ties the two to each other. Checking
 * parses the key, then the signature file, compares key ids and verifies last, and a step that
 * fails leaves its reason in the result. The parsers take the base64 of a whole file's text, which
 * is why text that already holds base64 is encoded once more.
 */
#include "tools/publish/signing/catalogue_signature.hpp"

#include <sodium.h>

#include <array>
#include <vector>

#include "base/sha256.hpp"
#include "base/minisign.hpp"

namespace orlix::publish {
namespace {

std::string base64_of(std::span<const std::uint8_t> bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string base64_of(std::string_view text) {
    return base64_of(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A line end inside the trusted comment would break the four-line layout of the signature file. CR
// LF becomes two blanks.
std::string one_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

// 19 is the length of the prefix; substr clamps, so a shorter text compares unequal instead of
// throwing.
bool looks_like_key_file(std::string_view given) { return given.substr(0, 19) == "untrusted comment: "; }

}  // namespace

std::string signature_name(std::string_view catalogue_bytes) {
    Sha256 sha;
    sha.update(catalogue_bytes);
    return std::string(signatures_folder) + to_hex(sha.finish()) + ".minisig";
}

std::string sign_bytes(std::string_view bytes, const SigningKey& key, std::string_view trusted_comment) {
    // A repeated start returns 1 and is fine; only a negative value is a failure, and it comes
    // back as an empty text.
    if (sodium_init() < 0) return {};
    // "ED": the signature covers the BLAKE2b-512 digest, so a large file needs no second read.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes_of(bytes).data(), bytes.size(), nullptr, 0);
    // Algorithm tag, key id and signature, so the signature itself starts at offset 10.
    std::array<std::uint8_t, 2 + 8 + 64> signature{};
    signature[0] = 'E';
    signature[1] = 'D';
    std::copy(key.key_id.begin(), key.key_id.end(), signature.begin() + 2);
    crypto_sign_detached(signature.data() + 10, nullptr, digest.data(), digest.size(), key.secret.data());

    const std::string comment = one_line(trusted_comment);
    // Covers the 64 signature bytes without tag and key id, then the comment as written to the
    // file. Signing the text from before one_line would give a file that does not verify.
    std::vector<std::uint8_t> global_message(signature.begin() + 10, signature.end());
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), key.secret.data());

    return "untrusted comment: signature from orlix-publish, key " + key_id_text(key.key_id) + "\n" +
           base64_of(signature) + "\ntrusted comment: " + comment + "\n" + base64_of(global) + "\n";
}

CheckedSignature check_signature(std::string_view bytes, std::string_view signature_file,
                                 std::string_view public_key_base64) {
    // Starts as Unreadable, so the returns for a key or file that does not parse only set the
    // reason.
    CheckedSignature result;
    const auto key = parse_public_key(public_key_base64, KeyRole::ContentStore);
    if (!key) {
        result.why = key.error();
        return result;
    }
    const auto signature = parse_signature(base64_of(signature_file));
    if (!signature) {
        result.why = signature.error();
        return result;
    }
    // Compared before verifying, so that another key's signature is told apart from changed bytes.
    if (signature->key_id != key->key_id) {
        result.check = SignatureCheck::OtherKey;
        result.why = "signed with another key";
        return result;
    }
    if (auto verified = verify_signature(bytes_of(bytes), *signature, *key); !verified) {
        result.check = SignatureCheck::Bad;
        result.why = "the signature does not verify";
        return result;
    }
    result.check = SignatureCheck::Good;
    result.trusted_comment = signature->trusted_comment;
    return result;
}

// Line ends and blanks at the end are dropped first and a .pub text gets exactly one line end
// back, so the same key file gives the same base64 however it ended.
Result<std::string> public_key_base64(std::string_view given, std::string_view label) {
    while (!given.empty() && (given.back() == '\n' || given.back() == '\r' || given.back() == ' ')) given.remove_suffix(1);
    const std::string key_base64 = looks_like_key_file(given) ? base64_of(std::string(given) + "\n") : std::string(given);
    const auto key = parse_public_key(key_base64, KeyRole::ContentStore);
    if (!key) {
        const std::string why = key.error().substr(key.error().find(": ") + 2);
        return fail("The public key " + std::string(label) + " is not a minisign public key: " + why + ".");
    }
    return key_base64;
}

}  // namespace orlix::publish
