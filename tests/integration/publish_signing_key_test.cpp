// A key that Debian's minisign encrypted with a password (its key derivation
// takes a second and 1 GiB, so this is no unit test) opens with that password
// only.

#include <gtest/gtest.h>

#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/signing/signing_key.hpp"

namespace orlix::publish {
namespace {

SigningKey open_key(const std::filesystem::path& file, const SecretText* password = nullptr) {
    auto key = read_signing_key(test::read_file(file), password, file.filename().string());
    EXPECT_TRUE(key.ok()) << key.error();
    return std::move(key.value());
}

TEST(PublishSigningKey, AnEncryptedKeyOpensOnlyWithItsPassword) {
    test::TempDir dir;
    const auto keys = test::make_encrypted_minisign_key_pair(dir.path(), "studio", "correct horse");
    const std::string text = test::read_file(keys.secret_key_file);

    // The password file's last line end is no part of the password.
    const SecretText right = password_from_file_text("correct horse\n");
    const SigningKey key = open_key(keys.secret_key_file, &right);
    // The key line; minisign's comment writes the key id without its leading zeros.
    const auto key_line = [](const std::string& file) { return file.substr(file.find('\n') + 1); };
    EXPECT_EQ(key_line(public_key_file(key)), key_line(test::read_file(keys.public_key_file)));

    const SecretText wrong = password_from_file_text("correct horse \n");
    const auto refused = read_signing_key(text, &wrong, "studio.key");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "The signing key studio.key does not open with the password from ORLIX_PUBLISH_SIGNING_PASSWORD_FILE.");
    const auto none = read_signing_key(text, nullptr, "studio.key");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(),
              "The signing key studio.key is encrypted; name a file holding its password in "
              "ORLIX_PUBLISH_SIGNING_PASSWORD_FILE.");
}

}  // namespace
}  // namespace orlix::publish
