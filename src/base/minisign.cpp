/*
 * Turns minisign text into key and signature structs and checks data against them with Ed25519. A
 * configured key or signature is base64 around a small text file whose own lines hold base64
 * again, so it is decoded, split into lines and decoded once more; a signature file read as it
 * lies on disk skips the outer layer. Both kinds of signature input end in the same line parser,
 * which checks counts, prefixes and sizes before it copies anything. Verification then needs a
 * matching key id and two valid signatures, one for the data and one binding the trusted comment
 * to it. Every failure comes back as a value with its text.
 */
#include "base/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace orlix {
namespace {

// The space at the end belongs to both prefixes: a line that stops at the colon is refused.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// libsodium must be initialised once before use; sodium_init is itself safe to
// call again and from several threads.
bool sodium_ready() { return sodium_init() >= 0; }

// Yields nothing unless the whole text is base64; callers check the decoded size themselves. The
// buffer has room for every full group of four characters plus a partial one: 100 characters give
// 78 bytes of room, of which a 74-byte signature line fills 74.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    // Given an end pointer, libsodium reports success even when it stops at a foreign character,
    // so this comparison is what refuses trailing text.
    if (end != text.data() + text.size()) return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Splits the decoded file into lines at "\n", dropping a "\r" before it; a last
// line without its line feed counts too.
std::vector<std::string> file_lines(const std::vector<std::uint8_t>& file) {
    // Empty lines count: "a\r\n\nb" gives "a", "" and "b". An extra blank line therefore makes the
    // callers' exact line counts fail.
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : file) {
        if (byte != '\n') {
            line.push_back(static_cast<char>(byte));
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // A moved-from string has an unspecified value; clearing it makes the next line start
        // empty.
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));  // a last line without its line feed
    return lines;
}

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Undoes the outer base64 layer. Line ends are stripped at the end of the text only, because
// decode_base64 refuses every character it cannot read.
std::optional<std::vector<std::uint8_t>> decode_file(std::string_view base64_text) {
    // A configured value may carry the line feed of the file it came from.
    while (!base64_text.empty() && (base64_text.back() == '\n' || base64_text.back() == '\r')) base64_text.remove_suffix(1);
    return decode_base64(base64_text);
}

// substr cuts at the end of the text, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

Failure key_failure(KeyRole role, std::string_view why) {
    const char* prefix = role == KeyRole::Update ? "invalid update public key: " : "invalid content store public key: ";
    return fail(prefix + std::string(why));
}
Failure bad_signature(std::string_view why) { return fail("invalid update signature: " + std::string(why)); }

// Takes the four lines in order: untrusted comment, signature, trusted comment, signature over the
// comment. The count is checked first because the lines are then read by index.
Result<PackageSignature> parse_signature_lines(const std::vector<std::string>& lines) {
    if (!sodium_ready()) return bad_signature("the signature library cannot start");
    if (lines.size() != 4) return bad_signature("not a four-line signature file");
    if (!starts_with(lines[0], untrusted_prefix)) return bad_signature("no untrusted comment line");
    if (!starts_with(lines[2], trusted_prefix)) return bad_signature("no trusted comment line");

    const auto signature = decode_base64(lines[1]);
    if (!signature) return bad_signature("signature line is not base64");
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74; the fixed offsets used for
    // the copies below rely on this check.
    if (signature->size() != 74) return bad_signature("signature is not 74 bytes");
    const auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return bad_signature("trusted comment signature is not 64 bytes of base64");

    PackageSignature result;
    // The two tags differ only in the case of their second letter, so the comparison must stay
    // case-sensitive.
    const char algorithm[2] = {static_cast<char>((*signature)[0]), static_cast<char>((*signature)[1])};
    const std::string_view tag(algorithm, 2);
    if (tag == "ED") {
        result.algorithm = SignatureAlgorithm::Prehashed;
    } else if (tag == "Ed") {
        result.algorithm = SignatureAlgorithm::Legacy;
    } else {
        return bad_signature("unsupported signature algorithm");
    }
    std::copy_n(signature->begin() + 2, 8, result.key_id.begin());
    std::copy_n(signature->begin() + 10, 64, result.signature.begin());
    // Kept without its prefix because the global signature covers the bare text; verify_signature
    // appends exactly these bytes.
    result.trusted_comment = lines[2].substr(trusted_prefix.size());
    std::copy_n(global->begin(), 64, result.global_signature.begin());
    return result;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_key_file, KeyRole role) {
    const auto bad_key = [role](std::string_view why) { return key_failure(role, why); };
    if (!sodium_ready()) return bad_key("the signature library cannot start");
    const auto file = decode_file(base64_key_file);
    if (!file) return bad_key("not base64");
    const auto lines = file_lines(*file);
    if (lines.size() != 2) return bad_key("not a two-line key file");
    if (!starts_with(lines[0], untrusted_prefix)) return bad_key("no untrusted comment line");
    const auto key = decode_base64(lines[1]);
    if (!key) return bad_key("key line is not base64");
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42, which keeps the copies below in
    // range.
    if (key->size() != 42) return bad_key("key is not 42 bytes");
    if ((*key)[0] != 'E' || (*key)[1] != 'd') return bad_key("key algorithm is not Ed25519");

    PublicKey result;
    std::copy_n(key->begin() + 2, 8, result.key_id.begin());
    std::copy_n(key->begin() + 10, 32, result.key.begin());
    return result;
}

Result<PackageSignature> parse_signature(std::string_view base64_signature_file) {
    const auto file = decode_file(base64_signature_file);
    if (!file) return bad_signature("not base64");
    return parse_signature_lines(file_lines(*file));
}

Result<PackageSignature> parse_signature_file(std::string_view signature_file) {
    return parse_signature_lines(file_lines(as_bytes(signature_file)));
}

Status verify_signature(std::span<const std::uint8_t> data, const PackageSignature& signature, const PublicKey& key) {
    if (!sodium_ready()) return fail("the update's signature does not verify");
    // Compared before any signature so that a different key gets its own failure text rather than
    // a general mismatch.
    if (signature.key_id != key.key_id) return fail("the update is signed with another key");

    // libsodium returns 0 for a valid signature, so true here means failure.
    const auto signature_fails = [&](const std::uint8_t* message, std::size_t length) {
        return crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) != 0;
    };
    if (signature.algorithm == SignatureAlgorithm::Prehashed) {
        // The maximum size is 64 bytes, which makes this BLAKE2b-512; the null key and zero key
        // length select the unkeyed hash. The signature covers this digest, so another length
        // would make every prehashed signature fail.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        if (signature_fails(digest.data(), digest.size())) return fail("the update's signature does not verify");
    } else if (signature_fails(data.data(), data.size())) {
        return fail("the update's signature does not verify");
    }

    // The trusted comment is signed together with the data's signature.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    // The order matters: 64 signature bytes first, then the comment, so a 10-byte comment gives a
    // 74-byte message. A comment taken from another signature fails here even though the data's
    // own signature matched.
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                    key.key.data()) != 0) {
        return fail("the update's signature does not verify");
    }
    return Ok{};
}

// The key is parsed first, so its failure is the one reported when both texts are bad. It takes
// the default role, and its failure texts speak of the update key.
Status verify_package(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                      std::string_view base64_public_key_file) {
    const auto key = parse_public_key(base64_public_key_file);
    if (!key) return key.failure();
    const auto signature = parse_signature(base64_signature_file);
    if (!signature) return signature.failure();
    return verify_signature(data, *signature, *key);
}

}  // namespace orlix
