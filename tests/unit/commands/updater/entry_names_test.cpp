// Archive entry names that could write outside the installation directory are
// skipped everywhere; on Windows also the names that would reach a device, a
// data stream or another file there, or that the system refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/windows_names.hpp"

namespace orlix::updater {
namespace {

struct NameCase {
    std::string name;
    bool skipped_on_linux;
    bool skipped_on_windows;
};

TEST(EntryNames, SkippedUnderEachSystemsRules) {
    const std::vector<NameCase> cases = {
        {"Orlix.exe", false, false},
        {"data/", false, false},
        {"data/a.pak", false, false},
        {"data\\a.pak", false, false},
        {"./data/a.pak", false, false},
        {".hidden/x", false, false},
        {"a.b/c.d", false, false},
        {"CONSOLE.txt", false, false},
        {"COM10", false, false},
        {"LPT0.log", false, false},
        {"data/con2.txt", false, false},
        {"game~data.pak", false, false},
        {"GAMEDATA~1.PAK", false, false},
        {"GAMEDA~1.PAKS", false, false},
        {"GAMEDA~X.PAK", false, false},
        {"~1.pak", false, false},
        {"a.~1", false, false},
        {"caf\xC3\xA9 /x", false, true},
        {"\x7F.pak", false, false},
        // Outside the directory, on every system.
        {"../x.txt", true, true},
        {"data/../../x.txt", true, true},
        {"a..b.txt", true, true},
        {"..", true, true},
        {"/x.txt", true, true},
        {"\\x.txt", true, true},
        {"C:x.txt", true, true},
        {"c:/x.txt", true, true},
        {std::string("a\0b", 3), true, true},
        // Reserved device names as any component, with or without extension.
        {"CON", false, true},
        {"con", false, true},
        {"data/Aux.txt", false, true},
        {"nul.tar.gz", false, true},
        {"PRN/x.pak", false, true},
        {"COM1", false, true},
        {"com9.log", false, true},
        {"LPT1", false, true},
        {"data\\lpt9.dat", false, true},
        // A final dot or space, which the system drops.
        {"Orlix.exe.", false, true},
        {"data./a.pak", false, true},
        {"Orlix.exe ", false, true},
        {"data /a.pak", false, true},
        // Data streams and characters the system refuses.
        {"Orlix.exe:Zone.Identifier", false, true},
        {"data/a.pak::$DATA", false, true},
        {"a<b", false, true},
        {"a>b", false, true},
        {"say\"hi\".txt", false, true},
        {"a|b", false, true},
        {"what?.txt", false, true},
        {"*.pak", false, true},
        {"tab\there", false, true},
        {"line\nbreak", false, true},
        {"\x1F", false, true},
        // 8.3 short names, which can open a file with a long name.
        {"GAMEDA~1.PAK", false, true},
        {"gameda~1.pak", false, true},
        {"data/PROGRA~1/x", false, true},
        {"A~1", false, true},
        {"AB~12345.TXT", false, true},
        {"ABCDEF~9", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_unsafe_entry_name(c.name, NameRules::Linux), c.skipped_on_linux) << c.name;
        EXPECT_EQ(is_unsafe_entry_name(c.name, NameRules::Windows), c.skipped_on_windows) << c.name;
    }
}

// The rule the extraction applies by itself is the one of the system it runs on.
TEST(EntryNames, TheSystemsOwnRules) {
#ifdef _WIN32
    EXPECT_EQ(host_name_rules, NameRules::Windows);
#else
    EXPECT_EQ(host_name_rules, NameRules::Linux);
#endif
    for (const char* name : {"CON", "Orlix.exe:Zone.Identifier", "GAMEDA~1.PAK", "a.", "a<b"}) {
        EXPECT_EQ(is_unsafe_entry_name(name), host_name_rules == NameRules::Windows) << name;
    }
    EXPECT_FALSE(is_unsafe_entry_name("data/a.pak"));
    EXPECT_TRUE(is_unsafe_entry_name("../x.txt"));
}

TEST(WindowsNames, Pieces) {
    using namespace windows_names;
    EXPECT_TRUE(is_reserved_device_name("CON"));
    EXPECT_TRUE(is_reserved_device_name("lpt3.tar.gz"));
    EXPECT_FALSE(is_reserved_device_name("CONSOLE"));
    EXPECT_FALSE(is_reserved_device_name("COM0"));
    EXPECT_FALSE(is_reserved_device_name(""));
    for (const char c : std::string_view(":<>\"|?*")) EXPECT_TRUE(is_forbidden_character(c)) << c;
    for (const char c : std::string_view("/\\.~ -_")) EXPECT_FALSE(is_forbidden_character(c)) << c;
    EXPECT_TRUE(is_control_character('\x01'));
    EXPECT_TRUE(is_control_character('\x1F'));
    EXPECT_FALSE(is_control_character('\0'));  // the outside-the-directory rule refuses NUL already
    EXPECT_FALSE(is_control_character(' '));
    EXPECT_FALSE(is_control_character('\x7F'));
    EXPECT_TRUE(ends_in_dot_or_space("a."));
    EXPECT_TRUE(ends_in_dot_or_space("a "));
    EXPECT_FALSE(ends_in_dot_or_space(".a"));
    EXPECT_FALSE(ends_in_dot_or_space(""));
    EXPECT_TRUE(has_short_name_shape("GAMEDA~1.PAK"));
    EXPECT_TRUE(has_short_name_shape("GAMEDA~1"));
    EXPECT_FALSE(has_short_name_shape("GAMEDA~1."));
    EXPECT_FALSE(has_short_name_shape("GAMEDAT~1.PAK"));
    EXPECT_FALSE(has_short_name_shape("GAMEDA~.PAK"));
}

// The reason is what the publishing tool says when it refuses a name, so each
// piece has its own, and a safe name has none.
TEST(WindowsNames, EachPieceHasItsReason) {
    struct ReasonCase {
        std::string name;
        std::optional<std::string> reason;
    };
    const std::vector<ReasonCase> cases = {
        {"data/a.pak", std::nullopt},
        {"./data\\a.pak", std::nullopt},
        {"data//a.pak", std::nullopt},
        {"GAMEDATA~1.PAK", std::nullopt},
        {"game~data.pak", std::nullopt},
        {"GAMEDA~1.PAKS", std::nullopt},
        {"tab\there", "it holds a control character"},
        {"Orlix.exe:Zone.Identifier", "it holds \":\", which Windows does not allow in names"},
        {"what?.txt", "it holds \"?\", which Windows does not allow in names"},
        {"data/Aux.tar.gz/x", "\"Aux.tar.gz\" is a reserved device name on Windows"},
        {"data\\lpt9.dat", "\"lpt9.dat\" is a reserved device name on Windows"},
        {"data./a.pak", "a component ends in a dot, which Windows drops"},
        {"data /a.pak", "a component ends in a space, which Windows drops"},
        {"GAMEDA~1.PAK", "\"GAMEDA~1.PAK\" has the shape of a Windows short name, which can open another file"},
        {"PROGRA~1/x", "\"PROGRA~1\" has the shape of a Windows short name, which can open another file"},
        {"data\\gameda~1.pak", "\"gameda~1.pak\" has the shape of a Windows short name, which can open another file"},
        // Characters come before components; components in order.
        {"CON/a|b", "it holds \"|\", which Windows does not allow in names"},
        {"A~1/CON", "\"A~1\" has the shape of a Windows short name, which can open another file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_names::unsafe_reason(c.name), c.reason) << c.name;
        EXPECT_EQ(windows_names::is_unsafe_name(c.name), c.reason.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace orlix::updater
