// Reading minisign public keys and signature files (the signatures themselves
// are checked against Debian's minisign in the integration tests).

#include "base/minisign.hpp"

#include <gtest/gtest.h>

#include "orlix_build_config.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace orlix::self_update {
namespace {

using test::base64_encode;

// The development public key of tools/signing/.
constexpr std::string_view dev_key_file =
    "untrusted comment: minisign public key B6BD5245C3DB6F1C\n"
    "RWQcb9vDRVK9tqegFsuQ8EI/65Khsgu3DlJKH/zKM9p5y7hmthZb3PLD\n";

TEST(MinisignKey, DevelopmentKeyIsReadWithItsKeyId) {
    // The parser expects base64 of the whole two-line file. The key line is base64 already, so the
    // key bytes are encoded twice and must be decoded twice.
    const auto key = parse_public_key(base64_encode(dev_key_file));
    ASSERT_TRUE(key.ok()) << key.error();
    // The comment names the key id as hex of its bytes in reverse order.
    const KeyId expected{0x1C, 0x6F, 0xDB, 0xC3, 0x45, 0x52, 0xBD, 0xB6};
    // The id is taken from the key bytes, whose order is the reverse of the hex text: the comment
    // ends in 1C and the expected array starts with it.
    EXPECT_EQ(key->key_id, expected);
}

TEST(MinisignKey, TheBuildsConfiguredKeyIsUsable) {
    const std::string configured = build_config::update_public_key;
    // Runs the key compiled into this build through the same parser, so a mistyped setting fails
    // here and not at the first update.
    EXPECT_TRUE(parse_public_key(configured).ok());
}

TEST(MinisignKey, MalformedKeysAreRefused) {
    const std::string key_line = "RWQcb9vDRVK9tqegFsuQ8EI/65Khsgu3DlJKH/zKM9p5y7hmthZb3PLD";
    // "Ed" replaced by "ED" in the key bytes.
    const std::string wrong_algorithm = test::base64_encode("ED" + test::base64_decode(key_line).substr(2));
    struct Case {
        std::string value;
        std::string error;
    };
    // Each value gets past the checks before the one it is meant for. Cutting the key line to 40
    // characters, for instance, leaves valid base64, as 40 is a multiple of 4, but it decodes to
    // just 30 bytes and fails on the length.
    const Case cases[] = {
        {"", "invalid update public key: not a two-line key file"},
        {"not base64!", "invalid update public key: not base64"},
        {base64_encode(key_line + "\n"), "invalid update public key: not a two-line key file"},
        {base64_encode("comment\n" + key_line + "\n"), "invalid update public key: no untrusted comment line"},
        {base64_encode("untrusted comment: k\n" + key_line.substr(0, 40) + "\n"), "invalid update public key: key is not 42 bytes"},
        {base64_encode("untrusted comment: k\n@@@@\n"), "invalid update public key: key line is not base64"},
        {base64_encode("untrusted comment: k\n" + wrong_algorithm + "\n"), "invalid update public key: key algorithm is not Ed25519"},
        {base64_encode(std::string(dev_key_file) + "extra\n"), "invalid update public key: not a two-line key file"},
    };
    for (const auto& c : cases) {
        const auto key = parse_public_key(c.value);
        ASSERT_FALSE(key.ok()) << c.value;
        // The whole message is compared, so a value refused for the wrong reason fails as well.
        EXPECT_EQ(key.error(), c.error) << c.value;
    }
}

TEST(MinisignKey, TheContentStoresKeyIsNamedAsSuch) {
    // The same bad value as in the table above, but with a role: the fault is described alike, and
    // only the name of the key changes.
    const auto key = parse_public_key("not base64!", KeyRole::ContentStore);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), "invalid content store public key: not base64");
    // The role does not narrow what is accepted, as the key used for updates parses under this one
    // too.
    EXPECT_TRUE(parse_public_key(base64_encode(dev_key_file), KeyRole::ContentStore).ok());
}

// A signature file as it lies beside the signed file reads as its base64 does,
// in both of minisign's forms, and checks the same.
TEST(MinisignSignatureFile, ReadsAsItsBase64Does) {
    test::TempDir dir;
    // A fresh key pair is made for the test, so no private key has to be kept with the sources.
    const auto keys = test::make_minisign_key_pair(dir.path(), "store");
    const auto key = parse_public_key(keys.public_key_base64, KeyRole::ContentStore);
    ASSERT_TRUE(key.ok()) << key.error();
    const std::string data = "{\"latestVersion\":\"1\"}";
    test::write_file(dir / "catalogue.json", data);
    // A view of data without a copy, so data must stay alive and unchanged until the last check in
    // the loop.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    // The two forms sign different things: Prehashed signs a BLAKE2b hash of the file, Legacy the
    // file's bytes. The verifier is given the same bytes for both and has to tell the forms apart
    // by the signature.
    for (const auto format : {test::SignatureFormat::Prehashed, test::SignatureFormat::Legacy}) {
        const std::string base64 = test::minisign_sign(keys, dir / "catalogue.json", format);
        // The tool returns the signature file in base64, and decoding it gives the text as it
        // would lie on disk.
        const auto from_file = parse_signature_file(test::base64_decode(base64));
        const auto from_base64 = parse_signature(base64);
        ASSERT_TRUE(from_file.ok()) << from_file.error();
        ASSERT_TRUE(from_base64.ok());
        EXPECT_EQ(from_file->signature, from_base64->signature);
        EXPECT_EQ(from_file->trusted_comment, from_base64->trusted_comment);
        EXPECT_TRUE(verify_signature(bytes, *from_file, *key).ok());
    }
    EXPECT_FALSE(parse_signature_file("").ok());
    // A server's error page delivered in place of the signature file must be refused at parsing.
    EXPECT_FALSE(parse_signature_file("<html>404 Not Found</html>").ok());
}

TEST(MinisignKey, LineEndingsOfTheKeyFileAreTolerated) {
    const std::string crlf = "untrusted comment: minisign public key B6BD5245C3DB6F1C\r\n"
                             "RWQcb9vDRVK9tqegFsuQ8EI/65Khsgu3DlJKH/zKM9p5y7hmthZb3PLD\r\n";
    EXPECT_TRUE(parse_public_key(base64_encode(crlf)).ok());
    EXPECT_TRUE(parse_public_key(base64_encode(dev_key_file) + "\n").ok());
    // Drops the last character, the final newline, so the key line ends with the text. The two
    // checks before it cover CR LF inside the file and a newline after the outer base64.
    EXPECT_TRUE(parse_public_key(base64_encode(dev_key_file.substr(0, dev_key_file.size() - 1))).ok());
}

}  // namespace
}  // namespace orlix::self_update
