// Replacing a file in one step under Wine: the new bytes arrive, and whether
// the move works or not, the pending file beside the target never stays.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_replace.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

// A view, not a copy. In bytes_of("new") the temporary string lives until the whole call has
// ended, so the span may be passed on directly but not kept in a variable.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Directory order is unspecified, so comparing the result with a vector is only reliable for at
// most one name, as in the tests below.
std::vector<std::wstring> names_in(const std::filesystem::path& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().native());
    return names;
}

TEST(WindowsFileReplace, NewBytesUnderTheSameNameAndNoPendingFileLeft) {
    wintest::ScratchDir dir(L"replace");
    const auto target = dir.path() / L"r\u00e9glages.json";
    wintest::write_bytes(target, "old bytes, longer than the new ones");
    auto replaced = replace_file_atomically(target, bytes_of("new"));
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(wintest::read_bytes(target), "new");
    // Comparing the whole listing catches a leftover pending file whatever it is called.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::wstring>{L"r\u00e9glages.json"});
}

TEST(WindowsFileReplace, FailuresLeaveTheTargetAndNoPendingFile) {
    wintest::ScratchDir dir(L"replace-failing");
    const auto missing = dir.path() / L"missing.json";
    // Only an existing file is replaced: a missing target fails with 2 (ERROR_FILE_NOT_FOUND) and
    // is not created.
    auto replaced = replace_file_atomically(missing, bytes_of("new"));
    ASSERT_FALSE(replaced.ok());
    EXPECT_NE(replaced.error().find("(os error 2)"), std::string::npos) << replaced.error();
    EXPECT_TRUE(names_in(dir.path()).empty());

    // Held open without delete sharing, the target cannot be moved over.
    const auto held = dir.path() / L"held.json";
    wintest::write_bytes(held, "old");
    const HANDLE handle = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    replaced = replace_file_atomically(held, bytes_of("new"));
    // Closed before the checks, so a failing one cannot leave the file held while the scratch
    // directory is removed.
    CloseHandle(handle);
    EXPECT_FALSE(replaced.ok());
    EXPECT_EQ(wintest::read_bytes(held), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::wstring>{L"held.json"});
}

}  // namespace
}  // namespace orlix::platform
