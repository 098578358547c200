// Reading manifest.txt into the set of paths the clean-up keeps.

#include "commands/updater/keep_set.hpp"

#include <gtest/gtest.h>

namespace orlix::updater {
namespace {

// Turns manifest text into a keep set and asks whether it contains one path, built from this same
// root. Lines are relative to the root, and a whole path has to match, letter case included.
const std::filesystem::path root = "/games/orlix";

TEST(KeepSet, MatchesComponentsExactly) {
    struct Case {
        const char* label;
        std::string manifest;
        std::filesystem::path on_disk;
        bool kept;
    };
    // The line "data" keeps the path of the directory itself, which is not the path of a file in
    // it. Some literals are split after a hex escape because a following "e" or "d" would be read
    // as another hex digit.
    const std::vector<Case> cases = {
        {"plain", "Orlix.exe\ndata/a.pak\n", root / "data" / "a.pak", true},
        {"CR LF, trailing blanks, blank lines", "Orlix.exe  \r\n\r\n   \r\n data/a.pak \t\r\n", root / "data" / "a.pak", true},
        {"backslash separates", "data\\a.pak", root / "data" / "a.pak", true},
        {"letter case counts", "Data/A.pak", root / "data" / "a.pak", false},
        {"doubled and leading-dot separators", ".//data//a.pak", root / "data" / "a.pak", true},
        {"last line without a line end", "x\ndata/a.pak", root / "data" / "a.pak", true},
        {"a directory line keeps no file below it", "data", root / "data" / "a.pak", false},
        {"a rooted line names nothing inside", "/data/a.pak", root / "data" / "a.pak", false},
        {"a rooted line with a backslash either", "\\data\\a.pak", root / "data" / "a.pak", false},
        {"non-ASCII names", "donn\xC3\xA9" "es/\xC3\xA9t\xC3\xA9.pak", root / u8"données" / u8"été.pak", true},
        {"Unicode white space trimmed", "\xC2\xA0" "data/a.pak\xE3\x80\x80", root / "data" / "a.pak", true},
    };
    for (const auto& c : cases) {
        auto keep = keep_set_from_manifest(c.manifest, root);
        ASSERT_TRUE(keep.ok()) << c.label;
        EXPECT_EQ(keep->contains(c.on_disk), c.kept) << c.label;
    }
}

TEST(KeepSet, EmptyManifestKeepsNothing) {
    auto keep = keep_set_from_manifest("\r\n  \n", root);
    ASSERT_TRUE(keep.ok());
    // Blank lines add nothing, not even the root, and an empty set is a success.
    EXPECT_EQ(keep->size(), 0u);
}

TEST(KeepSet, NotUtf8IsRefused) {
    // One bad byte refuses the whole manifest, although its first line could be read.
    auto keep = keep_set_from_manifest("Orlix.exe\ndata/\xFF.pak\n", root);
    ASSERT_FALSE(keep.ok());
    EXPECT_EQ(keep.error(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace orlix::updater
