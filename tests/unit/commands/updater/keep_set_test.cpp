// Reading manifest.txt into the set of paths the clean-up keeps.

#include "commands/updater/keep_set.hpp"

#include <gtest/gtest.h>

#include "platform/name_key.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

// Manifest lines are relative, while the set is asked about full paths, so each on-disk path below
// is built from this root. No test creates it; paths are only compared.
const fs::path root = "/games/orlix";

// The strictest name rule: a path is its own key, so two names match only when they are spelled
// alike.
fs::path exact(const fs::path& path) { return path; }

// A stand-in for the Windows rule that every system can run: ASCII letters
// upper-cased, every other unit as it is.
fs::path ascii_upper(const fs::path& path) {
    // A copy, because native() gives a const reference and the caller's path must stay as it is.
    auto native = path.native();
    for (auto& c : native) {
        // The sum is done in int, hence the cast back to the path's own unit: 'p' is 112, and 112
        // - 97 + 65 gives 80, 'P'. Units of non-ASCII letters fall outside a to z and pass
        // through.
        if (c >= 'a' && c <= 'z') c = static_cast<fs::path::value_type>(c - 'a' + 'A');
    }
    return fs::path(native);
}

// Each row reads one manifest under the exact rule and asks for one on-disk path; kept is the
// answer expected.
TEST(KeepSet, MatchesComponentsExactly) {
    struct Case {
        const char* label;
        std::string manifest;
        std::filesystem::path on_disk;
        bool kept;
    };
    // In the second row the last line loses its leading blank and its trailing blank, tab and CR,
    // leaving data/a.pak. The non-ASCII literals are split after \xA9 because a hex escape would
    // otherwise take the following "e" or "d" as further digits.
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
        // A refused manifest ends the whole test, since keep could not be read after it; a wrong
        // answer only marks its row and the loop goes on.
        auto keep = keep_set_from_manifest(c.manifest, root, exact);
        ASSERT_TRUE(keep.ok()) << c.label;
        EXPECT_EQ(keep->contains(c.on_disk), c.kept) << c.label;
    }
}

// Both lines trim to nothing. A manifest without names is still a successful read, with an empty
// set rather than an error.
TEST(KeepSet, EmptyManifestKeepsNothing) {
    auto keep = keep_set_from_manifest("\r\n  \n", root, exact);
    ASSERT_TRUE(keep.ok());
    EXPECT_EQ(keep->size(), 0u);
}

// The byte 0xFF can occur nowhere in UTF-8. It stands in the second line, yet the whole manifest
// is refused, so the valid first line does not come back as a partial set.
TEST(KeepSet, NotUtf8IsRefused) {
    auto keep = keep_set_from_manifest("Orlix.exe\ndata/\xFF.pak\n", root, exact);
    ASSERT_FALSE(keep.ok());
    EXPECT_EQ(keep.error(), "stream did not contain valid UTF-8");
}

// The set compares through the rule it was given, on both sides: the listed
// line and the path found on disk.
TEST(KeepSet, MatchesUnderTheNameRuleItIsGiven) {
    struct Case {
        const char* label;
        std::string manifest;
        fs::path on_disk;
        bool kept_exactly;
        bool kept_ignoring_case;
    };
    // In the mixed row the backslash becomes a separator, then dAtA/a.Pak from the manifest and
    // DaTa/A.pAK from disk both turn into DATA/A.PAK. Folding only one side would fail the row
    // with capitals on disk.
    const std::vector<Case> cases = {
        {"same case", "data/a.pak", root / "data" / "a.pak", true, true},
        {"listed in capitals", "Data/A.pak", root / "data" / "a.pak", false, true},
        {"capitals on disk", "data/a.pak", root / "DATA" / "A.PAK", false, true},
        {"mixed both ways, backslash", "dAtA\\a.Pak", root / "DaTa" / "A.pAK", false, true},
        {"another name stays another name", "data/b.pak", root / "data" / "a.pak", false, false},
        {"a directory line keeps no file below it", "DATA", root / "data" / "a.pak", false, false},
    };
    for (const auto& c : cases) {
        // The same manifest is read twice, so that a difference between the two answers can come
        // only from the name rule.
        auto exactly = keep_set_from_manifest(c.manifest, root, exact);
        auto ignoring_case = keep_set_from_manifest(c.manifest, root, ascii_upper);
        ASSERT_TRUE(exactly.ok() && ignoring_case.ok()) << c.label;
        EXPECT_EQ(exactly->contains(c.on_disk), c.kept_exactly) << c.label;
        EXPECT_EQ(ignoring_case->contains(c.on_disk), c.kept_ignoring_case) << c.label;
    }
}

// same_name compares two paths by the set's rule alone: both sets are empty here, and the answer
// does not depend on what they hold.
TEST(KeepSet, SameNameFollowsTheRule) {
    const KeepSet exactly(exact);
    const KeepSet ignoring_case(ascii_upper);
    EXPECT_TRUE(exactly.same_name(root / "version.txt", root / "version.txt"));
    EXPECT_FALSE(exactly.same_name(root / "VERSION.TXT", root / "version.txt"));
    EXPECT_TRUE(ignoring_case.same_name(root / "VERSION.TXT", root / "version.txt"));
    EXPECT_TRUE(ignoring_case.same_name(root / ".Patch_Tmp", root / ".patch_tmp"));
    // The whole name has to match; a common beginning is not enough.
    EXPECT_FALSE(ignoring_case.same_name(root / "version.txt", root / "version.txt.bak"));
}

// Under Windows' rules a line that an extracted entry could not carry keeps
// nothing: it would name a device, a data stream or, as a short name, another
// file than the one it spells.
TEST(KeepSet, LinesWindowsCannotCarryKeepNothingThere) {
    struct Case {
        const char* line;
        fs::path on_disk;
    };
    // The last two rows add names that Windows changes or refuses: it drops a trailing dot, so
    // "data." would reach data, and it allows no question mark. Two rows have the bad component in
    // the middle, so checking the file name alone would miss them.
    const std::vector<Case> cases = {
        {"CON", root / "CON"},
        {"data/aux.pak", root / "data" / "aux.pak"},
        {"Orlix.exe:Zone.Identifier", root / "Orlix.exe:Zone.Identifier"},
        {"GAMEDA~1.PAK", root / "GAMEDA~1.PAK"},
        {"data\\PROGRA~1\\a.pak", root / "data" / "PROGRA~1" / "a.pak"},
        {"data./a.pak", root / "data." / "a.pak"},
        {"what?.pak", root / "what?.pak"},
    };
    for (const auto& c : cases) {
        // The good line shows that only the bad one is dropped: the Windows set must still hold
        // exactly Orlix.exe, neither refused nor empty.
        const std::string manifest = std::string("Orlix.exe\n") + c.line + "\n";
        // The rules are passed explicitly, so both outcomes are checked on whichever system runs
        // the test.
        auto on_linux = keep_set_from_manifest(manifest, root, exact, NameRules::Linux);
        auto on_windows = keep_set_from_manifest(manifest, root, exact, NameRules::Windows);
        ASSERT_TRUE(on_linux.ok() && on_windows.ok()) << c.line;
        EXPECT_TRUE(on_linux->contains(c.on_disk)) << c.line;
        EXPECT_FALSE(on_windows->contains(c.on_disk)) << c.line;
        EXPECT_EQ(on_windows->size(), 1u) << c.line;
        EXPECT_TRUE(on_windows->contains(root / "Orlix.exe")) << c.line;
    }
}

// The rule of the system the tests run on: letter case counts on Linux and is
// ignored on Windows, also beyond ASCII, where the system's own upper-casing
// decides (no ß to SS: those stay two names).
TEST(KeepSet, TheSystemsRuleForNames) {
#ifdef _WIN32
    // Selects which of the two expected columns applies in this build.
    constexpr bool case_ignored = true;
#else
    constexpr bool case_ignored = false;
#endif
    struct Case {
        const char* label;
        std::string manifest;
        fs::path on_disk;
        bool kept_on_linux;
        bool kept_on_windows;
    };
    // The manifest has É as C3 89 where the disk path has é, C3 A9. ascii_upper would leave these
    // apart, so the accented and Cyrillic rows need the system's own rule.
    const std::vector<Case> cases = {
        {"same spelling", "data/a.pak", root / "data" / "a.pak", true, true},
        {"letter case differs", "Data/A.pak", root / "data" / "a.pak", false, true},
        {"accented letters", "donn\xC3\xA9" "es/\xC3\x89T\xC3\x89.pak", root / u8"DONNÉES" / u8"été.pak", false, true},
        {"Cyrillic", "\xD0\x94\xD0\x90\xD0\x9D\xD0\x9D\xD0\xAB.pak", root / u8"данны.pak", false, true},
        {"sharp s is no SS", "stra\xC3\x9F" "e.pak", root / "STRASSE.pak", false, false},
        {"another name", "data/b.pak", root / "data" / "a.pak", false, false},
    };
    for (const auto& c : cases) {
        auto keep = keep_set_from_manifest(c.manifest, root, platform::name_key);
        ASSERT_TRUE(keep.ok()) << c.label;
        EXPECT_EQ(keep->contains(c.on_disk), case_ignored ? c.kept_on_windows : c.kept_on_linux) << c.label;
    }
}

}  // namespace
}  // namespace orlix::updater
