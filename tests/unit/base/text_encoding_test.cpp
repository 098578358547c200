// UTF-8 / UTF-16 conversions and the default install directory's text.

#include "base/text_encoding.hpp"

#include <filesystem>
#include <type_traits>

#include <gtest/gtest.h>

#include "commands/launcher/install_location.hpp"

namespace orlix {
namespace {

TEST(TextEncoding, CountsAndEncodesCodeUnits) {
    const std::string text = "a\xc3\xb6\xe4\xbe\x8b\xf0\x9f\x8e\xae";  // a ö 例 🎮
    // The first three characters take one unit each and the last, beyond U+FFFF, takes two, which
    // makes 5.
    EXPECT_EQ(text::utf16_length(text), 5u);
    const SecretBytes bytes = text::encode_utf16le(text);
    // Low byte first: U+4F8B becomes 8b 4f, and U+1F3AE becomes the pair D83C DFAE, written 3c d8
    // ae df.
    const std::vector<std::uint8_t> expected{0x61, 0, 0xf6, 0, 0x8b, 0x4f, 0x3c, 0xd8, 0xae, 0xdf};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size()), expected);
    auto decoded = text::decode_utf16le(bytes.span());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->text(), text);
}

TEST(TextEncoding, LossyFormsReplaceWhatCannotBeRepresented) {
    // The stray byte and the sequence cut off at the end each become one U+FFFD, which is ef bf bd
    // in UTF-8.
    EXPECT_EQ(text::utf8_lossy("ok\xff/\xc3"), "ok\xef\xbf\xbd/\xef\xbf\xbd");
    EXPECT_EQ(text::from_utf16_lossy(u"a\xD800" u"b"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(text::to_utf16("x\x80"), u"x\xFFFD");
}

TEST(TextEncoding, WipeZeroesTheWholeBuffer) {
    std::string secret(40, 's');
    // Shortening only moves the end, so old letters remain in the buffer behind it. Wiping just
    // the 3 remaining characters would leave them there.
    secret.resize(3);
    const char* data = secret.data();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(data[i], '\0') << i;
}

struct InstallDirCase {
    const char* name;
    std::optional<std::filesystem::path> executable;
    std::string expected;
};

class DefaultInstallDir : public ::testing::TestWithParam<InstallDirCase> {};

TEST_P(DefaultInstallDir, IsClientBesideTheExecutable) {
    EXPECT_EQ(launcher::default_install_dir_for(GetParam().executable), GetParam().expected);
}

// "client" is joined with the system's separator ("\\" on Windows).
const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));

// A directory name that is no valid text: bytes that are not UTF-8 on Linux, a
// lone surrogate in Windows' UTF-16.
std::filesystem::path invalid_name() {
    // This is not a template, so both branches must compile on each system. They do, since a path
    // can be built from either string type.
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        return std::wstring{L'g', static_cast<wchar_t>(0xD800)};
    } else {
        return std::string("g\xff");
    }
}

// A bare file name has an empty parent and an unknown executable has none, so both fall back to
// ".". Either form of the invalid name gives one replacement character, so one expected text
// serves both systems. Row names become test names and must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultInstallDir,
    ::testing::Values(InstallDirCase{"beside", std::filesystem::path("/opt/orlix/Launcher"), "/opt/orlix" + sep + "client"},
                      InstallDirCase{"unknown", std::nullopt, "." + sep + "client"},
                      InstallDirCase{"no_parent", std::filesystem::path("Launcher"), "." + sep + "client"},
                      InstallDirCase{"lossy", std::filesystem::path("/") / invalid_name() / "Launcher", "/g\xef\xbf\xbd" + sep + "client"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlix
