// Archive entry names that could write outside the installation directory are skipped.

#include <gtest/gtest.h>

#include "commands/updater/archive_extraction.hpp"

namespace orlix::updater {
namespace {

// Runs is_unsafe_entry_name over a table in which true marks a name to be skipped.
TEST(EntryNames, UnsafeNamesAreSkipped) {
    // Two dots in a row are refused even inside a name, as in "a..b.txt". The explicit length 3
    // keeps the NUL and the "b" behind it in the last name.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Orlix.exe", false},
        {"data/", false},
        {"data/a.pak", false},
        {"data\\a.pak", false},
        {".hidden/x", false},
        {"a.b/c.d", false},
        {"../x.txt", true},
        {"data/../../x.txt", true},
        {"a..b.txt", true},
        {"..", true},
        {"/x.txt", true},
        {"\\x.txt", true},
        {"C:x.txt", true},
        {"c:/x.txt", true},
        {std::string("a\0b", 3), true},
    };
    for (const auto& [name, unsafe] : cases) EXPECT_EQ(is_unsafe_entry_name(name), unsafe) << name;
}

}  // namespace
}  // namespace orlix::updater
