// The studio's signing key and the catalogue signatures the publishing tool
// makes, checked against Debian's minisign both ways: keys it made open here,
// signatures made here verify there.

#include <gtest/gtest.h>

#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/signing/catalogue_signature.hpp"
#include "tools/publish/signing/signing_key.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

const fs::path signing_dir = fs::path(ORLIX_FIXTURES_DIR) / ".." / ".." / "tools" / "signing";

SigningKey open_key(const fs::path& file, const SecretText* password = nullptr) {
    auto key = read_signing_key(test::read_file(file), password, file.filename().string());
    EXPECT_TRUE(key.ok()) << key.error();
    return std::move(key.value());
}

TEST(PublishSigningKey, TheDevelopmentContentKeyOpensAndItsPublicHalfIsTheCommittedOne) {
    const SigningKey key = open_key(signing_dir / "dev-content-key.secret");
    EXPECT_EQ(public_key_file(key), test::read_file(signing_dir / "dev-content-key.pub"));
    EXPECT_EQ(key_id_text(key.key_id), "E9D5F0E5662BD635");
}

TEST(PublishSigningKey, FilesThatAreNoSecretKeyAreRefusedWithTheReason) {
    const std::string good = test::read_file(signing_dir / "dev-content-key.secret");
    const std::string comment = good.substr(0, good.find('\n') + 1);
    std::string line = good.substr(comment.size());
    line.pop_back();  // its line end
    std::string raw = test::base64_decode(line);
    const auto with = [&](std::size_t at, char byte) {
        std::string changed = raw;
        changed[at] = byte;
        return comment + test::base64_encode(changed) + "\n";
    };
    const std::string prefix = "The signing key k is not a minisign secret key file: ";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", prefix + "it is not an untrusted comment line and one key line."},
        {line + "\n", prefix + "it is not an untrusted comment line and one key line."},
        {good + "more\n", prefix + "it is not an untrusted comment line and one key line."},
        {comment + "@@@@\n", prefix + "its key line is not base64."},
        {comment + test::base64_encode(raw.substr(1)) + "\n", prefix + "its key is not 158 bytes."},
        {with(1, 'D'), prefix + "its signature algorithm is not Ed25519."},
        {with(2, 'X'), prefix + "its key derivation is neither scrypt nor none."},
        {with(4, 'S'), prefix + "its checksum is not BLAKE2b."},
        {with(100, static_cast<char>(raw[100] ^ 1)), "The signing key k is damaged: its two halves do not belong together."},
        {with(140, static_cast<char>(raw[140] ^ 1)), "The signing key k is damaged: its checksum does not match."},
    };
    for (const Case& c : cases) {
        const auto key = read_signing_key(c.text, nullptr, "k");
        ASSERT_FALSE(key.ok()) << c.error;
        EXPECT_EQ(key.error(), c.error);
    }
    // CR LF line ends and a missing last line end are a key file still.
    std::string crlf = good;
    crlf.insert(comment.size() - 1, "\r");
    EXPECT_TRUE(read_signing_key(crlf, nullptr, "k").ok());
    EXPECT_TRUE(read_signing_key(good.substr(0, good.size() - 1), nullptr, "k").ok());
}

TEST(PublishCatalogueSignature, MinisignVerifiesWhatTheToolSigns) {
    test::TempDir dir;
    const SigningKey key = open_key(signing_dir / "dev-content-key.secret");
    const std::string catalogue = R"({"latestVersion":"1.0.0","currentBase":"1.0.0","revision":1,"versions":[]})" "\n";
    test::write_file(dir / "version-history.json", catalogue);
    test::write_file(dir / "catalogue.minisig", sign_bytes(catalogue, key, "revision:1\tfile:version-history.json"));
    EXPECT_TRUE(test::minisign_verifies(signing_dir / "dev-content-key.pub", dir / "version-history.json",
                                        dir / "catalogue.minisig"));
    test::write_file(dir / "version-history.json", catalogue + " ");
    EXPECT_FALSE(test::minisign_verifies(signing_dir / "dev-content-key.pub", dir / "version-history.json",
                                         dir / "catalogue.minisig"));
}

TEST(PublishCatalogueSignature, ChecksTellAGoodSignatureFromAnotherKeysOrAnotherCatalogues) {
    test::TempDir dir;
    const SigningKey key = open_key(signing_dir / "dev-content-key.secret");
    const auto other_keys = test::make_minisign_key_pair(dir.path(), "other");
    const SigningKey other = open_key(other_keys.secret_key_file);
    const auto dev_public = public_key_base64(test::read_file(signing_dir / "dev-content-key.pub"), "dev");
    ASSERT_TRUE(dev_public.ok()) << dev_public.error();

    const std::string catalogue = R"({"revision":7})";
    const std::string good = sign_bytes(catalogue, key, "line\nend");
    test::write_file(dir / "c.json", catalogue);
    test::write_file(dir / "theirs.minisig", test::base64_decode(test::minisign_sign(other_keys, dir / "c.json",
                                                                                      test::SignatureFormat::Prehashed)));
    struct Case {
        const char* what;
        std::string bytes;
        std::string signature;
        SignatureCheck check;
    };
    const Case cases[] = {
        {"its own catalogue", catalogue, good, SignatureCheck::Good},
        {"another catalogue", R"({"revision":8})", good, SignatureCheck::Bad},
        {"another key's signature", catalogue, sign_bytes(catalogue, other, "x"), SignatureCheck::OtherKey},
        {"minisign's signature by another key", catalogue, test::read_file(dir / "theirs.minisig"), SignatureCheck::OtherKey},
        {"no signature file", catalogue, "<html>404</html>", SignatureCheck::Unreadable},
    };
    for (const Case& c : cases) {
        const CheckedSignature checked = check_signature(c.bytes, c.signature, *dev_public);
        EXPECT_EQ(checked.check, c.check) << c.what << ": " << checked.why;
    }
    // The same bytes and key give the same file: a push re-run, or made on
    // another system, stores what the first made.
    EXPECT_EQ(sign_bytes(catalogue, key, "line\nend"), good);
    // The trusted comment is one line, signed with the rest.
    EXPECT_EQ(check_signature(catalogue, good, *dev_public).trusted_comment, "line end");
    EXPECT_EQ(signature_name(catalogue).substr(0, 11), "signatures/");
    EXPECT_EQ(signature_name(catalogue).size(), 11 + 64 + 8u);
}

TEST(PublishCatalogueSignature, PublicKeysAreTakenAsFilesOrTheirBase64) {
    const std::string file = test::read_file(signing_dir / "dev-content-key.pub");
    const auto from_file = public_key_base64(file, "k");
    const auto from_base64 = public_key_base64(test::base64_encode(file) + "\n", "k");
    ASSERT_TRUE(from_file.ok()) << from_file.error();
    ASSERT_TRUE(from_base64.ok()) << from_base64.error();
    EXPECT_EQ(*from_file, test::base64_encode(file));
    const auto bad = public_key_base64("untrusted comment: x\nAAAA\n", "ORLIX_CONTENT_PUBKEY");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "The public key ORLIX_CONTENT_PUBKEY is not a minisign public key: key is not 42 bytes.");
}

}  // namespace
}  // namespace orlix::publish
