// The one rule for names and versions a push may carry, the same on every host.

#include <gtest/gtest.h>

#include "commands/updater/windows_names.hpp"
#include "tools/publish/rules/name_rule.hpp"

namespace orlix::publish {
namespace {

// Runs tables of paths, versions and path sets through name_refusal, version_refusal and
// case_clashes. The first two return an optional text, where no value means accepted; the third
// returns a list of clash texts. Tables check the verdicts and a few exact strings check the
// wording. One test asks the launcher's own unsafe_reason about the same names, so the two rules
// cannot drift apart. The tests share no state and can run in any order.
struct NameCase {
    // Held as std::string so that a row can carry an embedded NUL: "a\0b" built with length 3
    // keeps all three bytes.
    std::string path;
    bool publishable;
};

TEST(PublishNameRule, NamesTheLauncherOrWindowsWouldMishandleAreRefused) {
    // The short-name rows mark the edges of that shape. GAMEDA~1 is refused with eight characters
    // before the dot, GAMEDATA~1 passes with ten, .PAKS passes with four letters after it, and ~X
    // passes for want of a digit. Device names match in either letter case and with an extension.
    // The 0x7f literal is split so that the b after it is not read as another hex digit.
    const std::vector<NameCase> cases = {
        {"Orlix.exe", true},
        {"data/levels/one.pak", true},
        {"data/a.b.c", true},
        {".hidden", true},
        {"console.log", true},  // CON only as the whole stem
        {"COM10.txt", true},
        {"LPT0", true},
        {"données/é.txt", true},
        {"a b/c d.txt", true},
        {"data/..pak", false},  // ".." anywhere: the launcher skips it
        {"a..b", false},
        {"../x", false},
        {"data\\a.pak", false},
        {"/abs.txt", false},
        {"C:x.txt", false},
        {"c:/x.txt", false},
        {"a:b", false},
        {"a<b", false},
        {"a>b", false},
        {"a\"b", false},
        {"a|b", false},
        {"a?b", false},
        {"a*b", false},
        {std::string("a\tb"), false},
        {std::string("a\x7f" "b"), false},
        {std::string("a\0b", 3), false},
        {"CON", false},
        {"con.txt", false},
        {"data/Aux.tar.gz/x", false},
        {"nul", false},
        {"COM1.dat", false},
        {"lpt9", false},
        {"PRN/x.txt", false},
        {"name.", false},
        {"dir./x", false},
        {"name ", false},
        {"dir /x", false},
        {" lead", false},
        {"a/ b", false},
        {"a//b", false},
        {"./a", false},
        {"a/./b", false},
        {"a/.", false},
        // 8.3 short-name shapes, which the Windows launcher skips.
        {"GAMEDA~1.PAK", false},
        {"data/gameda~1.pak", false},
        {"PROGRA~1/x", false},
        {"A~1", false},
        {"AB~12345.TXT", false},
        {"GAMEDATA~1.PAK", true},
        {"game~data.pak", true},
        {"GAMEDA~1.PAKS", true},
        {"GAMEDA~X.PAK", true},
        {"~1.pak", true},
        {"a.~1", true},
        {"a/", false},
        {"", false},
        {std::string("bad\xff.txt"), false},
        {std::string("\xc3\x28"), false},
        {"x\xe3\x80\x80", false},  // ideographic space at the end: manifest.txt trims it
    };
    for (const auto& [path, publishable] : cases) {
        const auto refusal = name_refusal(path);
        EXPECT_EQ(!refusal.has_value(), publishable) << "\"" << path << "\": " << refusal.value_or("accepted");
        if (refusal) EXPECT_EQ(refusal->rfind("The name \"", 0), 0u) << *refusal;
    }
}

TEST(PublishNameRule, RefusalTextsSayWhy) {
    EXPECT_EQ(name_refusal("data/CON.txt").value(),
              "The name \"data/CON.txt\" cannot be published: \"CON.txt\" is a reserved device name on Windows.");
    // The tab must appear as the four characters \x09, not as a raw control byte inside the
    // message.
    EXPECT_EQ(name_refusal("a\tb").value(), "The name \"a\\x09b\" cannot be published: it holds a control character.");
    EXPECT_EQ(name_refusal("PROGRA~1/x").value(),
              "The name \"PROGRA~1/x\" cannot be published: \"PROGRA~1\" has the shape of a Windows short name, which can open "
              "another file.");
}

// One rule: every name the Windows launcher would skip is refused, for the
// launcher's own reason.
TEST(PublishNameRule, RefusesWhatTheWindowsLauncherSkipsForItsReason) {
    for (const std::string name : {"GAMEDA~1.PAK", "data/PROGRA~1/x", "Orlix.exe:Zone.Identifier", "a<b", "what?.txt",
                                   "data/Aux.tar.gz/x", "COM1.dat", "data./a.pak", "dir /x", "ABCDEF~9"}) {
        const auto reason = updater::windows_names::unsafe_reason(name);
        ASSERT_TRUE(reason.has_value()) << name;
        // An empty optional compares unequal to a string, so a name wrongly accepted fails here
        // without a throw.
        EXPECT_EQ(name_refusal(name), "The name \"" + name + "\" cannot be published: " + *reason + ".") << name;
    }
}

TEST(PublishNameRule, VersionsThatCannotNameAFileAreRefused) {
    // A version becomes part of an archive name such as windows/1.0.0.base.zip, so slashes and
    // colons are refused along with blanks at either end. Letters beyond ASCII pass if they are
    // valid UTF-8; a lone 0xff is not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.0.0", true},  {"2026-12-17", true}, {"1.0.0-beta+1", true}, {"é", true},
        {"", false},      {"1/0", false},       {"1\\0", false},        {"C:1", false},
        {std::string("1\0", 2), false},         {"1\n", false},         {" 1.0", false},
        {"1.0 ", false},  {std::string("\xff"), false},
    };
    for (const auto& [version, usable] : cases) {
        EXPECT_EQ(!version_refusal(version).has_value(), usable) << "\"" << version << "\"";
    }
}

TEST(PublishNameRule, NamesEqualButForLetterCaseClash) {
    EXPECT_TRUE(case_clashes({"Data/a.pak", "Data/b.pak", "Orlix.exe"}).empty());
    EXPECT_EQ(case_clashes({"Data/a.pak", "data/b.pak"}).size(), 1u);  // the directories would merge
    EXPECT_EQ(case_clashes({"README", "readme"}).size(), 1u);
    // In UTF-8 É is C3 89 and é is C3 A9, so folding ASCII letters alone would miss this pair and
    // the two below.
    EXPECT_EQ(case_clashes({"x/\xc3\x89t\xc3\xa9", "x/\xc3\xa9t\xc3\xa9"}).size(), 1u);  // Été / été
    EXPECT_EQ(case_clashes({"\xd0\x94", "\xd0\xb4"}).size(), 1u);                      // Д / д
    EXPECT_EQ(case_clashes({"\xc5\x81", "\xc5\x82"}).size(), 1u);                      // Ł / ł
    EXPECT_TRUE(case_clashes({"a", "b"}).empty());
    // Four files sit under two spellings of one directory, so the clash is counted at the
    // directory and not once per file.
    EXPECT_EQ(case_clashes({"A/1", "A/2", "a/3", "a/4"}).size(), 1u);  // one text per clash
}

}  // namespace
}  // namespace orlix::publish
