// libFuzzer target: minisign public keys and signature files as an update
// carries them, checked against a package. The first byte says which of the
// two texts are given already in base64 (bit 0: the key, bit 1: the
// signature); the others are encoded here, so that the files inside are what
// the fuzzer varies. Then, NUL-separated: the key file, the signature file,
// the package. Properties: the one-call check agrees with its steps, the
// signature file reads the same in base64 and as its own bytes, a key reads
// the same for either role but for its texts, and a signature that verifies
// stops verifying when one bit of the package or one byte of the trusted
// comment changes.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "base/minisign.hpp"
#include "self_update/release_comment.hpp"

using namespace orlix;
using namespace orlix::self_update;
using orlix::fuzz::require;

namespace {

std::string base64_of(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const auto parts = fuzz::split_input(data + 1, size - 1, 3);
    const std::string key_text = mode & 1 ? std::string(parts[0]) : base64_of(parts[0]);
    const std::string signature_text = mode & 2 ? std::string(parts[1]) : base64_of(parts[1]);
    const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(parts[2].data()), parts[2].size());

    const auto key = parse_public_key(key_text);
    const auto signature = parse_signature(signature_text);
    if (!key) require(key.error().starts_with("invalid update public key: "), "a refused key says so");
    if (!signature) require(signature.error().starts_with("invalid update signature: "), "a refused signature says so");

    if (!(mode & 2)) {
        const auto from_bytes = parse_signature_file(parts[1]);
        require(from_bytes.ok() == signature.ok(), "a signature file reads the same as its bytes and in base64");
        if (from_bytes) {
            require(from_bytes->trusted_comment == signature->trusted_comment && from_bytes->signature == signature->signature &&
                        from_bytes->global_signature == signature->global_signature && from_bytes->key_id == signature->key_id,
                    "both readings give the same signature");
        } else {
            require(from_bytes.error() == signature.error(), "both readings give the same text");
        }
    }
    const auto content_key = parse_public_key(key_text, KeyRole::ContentStore);
    require(content_key.ok() == key.ok(), "a key reads the same for either role");
    if (!key) {
        require(content_key.error() == "invalid content store public key: " + key.error().substr(std::string_view("invalid update public key: ").size()),
                "the content store key's texts name it");
    }

    const auto whole = verify_package(package, signature_text, key_text);
    if (!key || !signature) {
        require(!whole.ok(), "nothing verifies against a key or signature that does not read");
        return 0;
    }
    const auto checked = verify_signature(package, *signature, *key);
    require(whole.ok() == checked.ok(), "the one-call check agrees with its steps");
    if (!whole) {
        require(whole.error() == checked.error(), "both steps give the same text");
        return 0;
    }

    std::vector<std::uint8_t> changed(package.begin(), package.end());
    if (changed.empty()) changed.push_back(0);
    else changed[mode % changed.size()] ^= static_cast<std::uint8_t>(1u << (mode % 8));
    require(!verify_signature(changed, *signature, *key).ok(), "a changed package does not verify");

    PackageSignature other_comment = *signature;
    if (other_comment.trusted_comment.empty()) other_comment.trusted_comment = "x";
    else other_comment.trusted_comment[0] ^= 0x01;
    require(!verify_signature(package, other_comment, *key).ok(), "a changed trusted comment does not verify");

    const std::string_view keys[] = {"linux-x86_64", "windows-x86_64"};
    (void)check_release_comment(signature->trusted_comment, "1.0.0", keys);
    return 0;
}
