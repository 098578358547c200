/*
 * Opens a minisign secret key file into a key id and a secret key, and writes the matching public
 * key file. Reading goes from the outside in: the two text lines, the base64, the algorithm tags,
 * then the sealed part, which is XORed open in place when the key is encrypted. The checksum and
 * the two key halves are compared only after that, because they lie inside the sealed part. Key
 * material that outlives a single helper is held in SecretBytes.
 */
#include "tools/publish/signing/signing_key.hpp"

#include <sodium.h>

#include <algorithm>
#include <span>
#include <vector>

namespace orlix::publish {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::size_t key_bytes = 158;
// Three tags of 2 bytes, a salt of 32 and two limits of 8 come first: 6 + 32 + 16 = 54.
constexpr std::size_t sealed_offset = 54;  // where key id, secret key and checksum begin
// Key id 8, secret key 64, checksum 32; with the 54 bytes before them they make up the 158 of the
// whole key.
constexpr std::size_t sealed_bytes = 104;

// The decoded key file is secret once opened; keep every copy wiped.
Result<SecretBytes> decode_key_line(std::string_view line) {
    // The 3 extra bytes cover a length that is no multiple of four. A real key line of 212
    // characters gets 162 bytes and fills 158.
    SecretBytes bytes(line.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so `end` has to be compared with the end of the line as well.
    if (sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != line.data() + line.size()) {
        return fail("its key line is not base64");
    }
    // This check is what lets read_signing_key use fixed offsets without looking at the length
    // again.
    if (length != key_bytes) return fail("its key is not " + std::to_string(key_bytes) + " bytes");
    SecretBytes exact(std::span<const std::uint8_t>(bytes.data(), length));
    return exact;
}

// The second line of the file, without its line end; the file may end
// without one or use CR LF.
std::optional<std::string_view> key_line(std::string_view text) {
    const auto first_end = text.find('\n');
    if (first_end == std::string_view::npos) return std::nullopt;
    std::string_view first = text.substr(0, first_end);
    if (first.substr(0, untrusted_prefix.size()) != untrusted_prefix) return std::nullopt;
    std::string_view rest = text.substr(first_end + 1);
    const auto second_end = rest.find('\n');
    std::string_view line = rest.substr(0, second_end);
    // Empty lines after the key line are let through; other text there means the file is not a
    // plain two-line key file.
    if (second_end != std::string_view::npos &&
        rest.substr(second_end + 1).find_first_not_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::uint64_t little_endian(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    // Starts at the highest byte: the bytes 0, 1 and six zeros give 256.
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

bool checksum_matches(const std::uint8_t* sealed) {
    // The checksum also covers the algorithm tag, which is not in the sealed part and is put in
    // front again. It can be fixed here because read_signing_key has already turned down other
    // tags.
    std::array<std::uint8_t, 2 + 8 + 64> message{};
    message[0] = 'E';
    message[1] = 'd';
    std::copy_n(sealed, 8 + 64, message.begin() + 2);
    std::array<std::uint8_t, 32> digest{};
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    const bool same = sodium_memcmp(digest.data(), sealed + 72, digest.size()) == 0;
    // The message holds the whole secret key in a plain array, so it is wiped by hand before
    // returning.
    sodium_memzero(message.data(), message.size());
    return same;
}

bool all_zero(const std::uint8_t* bytes, std::size_t count) { return sodium_is_zero(bytes, count) == 1; }

// The secret key's second half is its public key; the seed in its first half
// must give that same public key.
bool halves_agree(const std::uint8_t* secret) {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    SecretBytes derived(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(public_key.data(), derived.data(), secret);
    return sodium_memcmp(public_key.data(), secret + 32, public_key.size()) == 0;
}

// The bytes the sealed part is XORed with: scrypt of the password. A
// libsodium built minimal (the Windows build's) has no scrypt.
Result<SecretBytes> key_stream(const SecretText& password, const std::uint8_t* salt, std::uint64_t opslimit,
                               std::uint64_t memlimit, const std::string& named) {
#ifdef SODIUM_LIBRARY_MINIMAL
    (void)password, (void)salt, (void)opslimit, (void)memlimit;
    return fail(named + " is encrypted, and this build of orlix-publish cannot open encrypted keys; sign where it can "
                        "(the Linux build), or with a key without password kept as a secret of its own.");
#else
    SecretBytes stream(sealed_bytes);
    const std::string& text = password.text();
    // A failure here means scrypt could not run, not that the password is wrong: a wrong password
    // just yields other bytes and shows up later as a checksum that does not match.
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), text.data(), text.size(), salt,
                                           static_cast<unsigned long long>(opslimit),
                                           static_cast<std::size_t>(memlimit)) != 0) {
        return fail(named + " cannot be opened: the key derivation failed (too little memory?).");
    }
    return stream;
#endif
}

}  // namespace

SecretText password_from_file_text(std::string text) {
    // Takes off one line end at most, LF before CR so that CR LF goes whole. Blanks and further
    // line ends stay part of the password.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return SecretText(std::move(text));
}

Result<SigningKey> read_signing_key(std::string_view file_text, const SecretText* password, std::string_view label) {
    const std::string named = "The signing key " + std::string(label);
    const auto not_a_key = [&](const std::string& why) {
        return fail(named + " is not a minisign secret key file: " + why + ".");
    };
    if (sodium_init() < 0) return fail(named + " cannot be opened: the signature library cannot start.");
    const auto line = key_line(file_text);
    if (!line) return not_a_key("it is not an untrusted comment line and one key line");
    auto decoded = decode_key_line(*line);
    if (!decoded) return not_a_key(decoded.error());
    // A reference, so the sealed part is opened in this buffer and no second copy of the secret
    // arises.
    SecretBytes& bytes = *decoded;
    const std::uint8_t* raw = bytes.data();
    if (raw[0] != 'E' || raw[1] != 'd') return not_a_key("its signature algorithm is not Ed25519");
    if (raw[4] != 'B' || raw[5] != '2') return not_a_key("its checksum is not BLAKE2b");
    // The tags lie before the sealed part and can be read without the password.
    const bool encrypted = raw[2] == 'S' && raw[3] == 'c';
    if (!encrypted && (raw[2] != 0 || raw[3] != 0)) return not_a_key("its key derivation is neither scrypt nor none");

    std::uint8_t* sealed = bytes.data() + sealed_offset;
    if (encrypted) {
        if (!password) {
            return fail(named + " is encrypted; name a file holding its password in ORLIX_PUBLISH_SIGNING_PASSWORD_FILE.");
        }
        // The salt stands at 6, the operations limit at 38 and the memory limit at 46, so the key
        // file itself sets the cost of the derivation.
        auto stream = key_stream(*password, raw + 6, little_endian(raw + 38), little_endian(raw + 46), named);
        if (!stream) return stream.failure();
        for (std::size_t i = 0; i < sealed_bytes; ++i) sealed[i] ^= stream->data()[i];
    }
    // minisign leaves the checksum of a key without password zero.
    const bool unchecked = !encrypted && all_zero(sealed + 72, 32);
    // A zero checksum passes only for a key without password. After decryption zeros are compared
    // like other values, since this comparison is what detects a wrong password.
    if (!unchecked && !checksum_matches(sealed)) {
        if (encrypted) return fail(named + " does not open with the password from ORLIX_PUBLISH_SIGNING_PASSWORD_FILE.");
        return fail(named + " is damaged: its checksum does not match.");
    }
    // For a key whose checksum was skipped this is the one integrity test that runs.
    if (!halves_agree(sealed + 8)) return fail(named + " is damaged: its two halves do not belong together.");
    SigningKey key;
    std::copy_n(sealed, 8, key.key_id.begin());
    std::copy_n(sealed + 8, 64, key.secret.data());
    return key;
}

std::string key_id_text(const SigningKeyId& key_id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Goes from the last byte to the first, as a little-endian number is written: the bytes 01 to
    // 08 read "0807060504030201".
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
        text.push_back(digits[*it >> 4]);
        text.push_back(digits[*it & 15]);
    }
    return text;
}

std::string public_key_file(const SigningKey& key) {
    // Tag 2, key id 8 and public key 32 bytes.
    std::array<std::uint8_t, 42> bytes{};
    bytes[0] = 'E';
    bytes[1] = 'd';
    std::copy(key.key_id.begin(), key.key_id.end(), bytes.begin() + 2);
    // An Ed25519 secret key in libsodium's form ends with its public key.
    std::copy_n(key.secret.data() + 32, 32, bytes.begin() + 10);
    std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating NUL: 42 bytes give 57, of which 56 are text.
    encoded.resize(encoded.size() - 1);
    return "untrusted comment: minisign public key " + key_id_text(key.key_id) + "\n" + encoded + "\n";
}

}  // namespace orlix::publish
