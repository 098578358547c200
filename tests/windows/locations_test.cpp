// Temporary directory, executable path and the default install directory under Wine.

#include <gtest/gtest.h>

#include "commands/launcher/install_location.hpp"
#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

TEST(WindowsLocations, TemporaryDirectoryIsTheUsersOwn) {
    const auto locations = make_system_locations();
    const auto temp = locations->temp_dir();
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp.string();
    // Wine 8 has no GetTempPath2W, so the fallback must agree with GetTempPathW.
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    ASSERT_GT(length, 0u);
    const bool has_path2 = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W") != nullptr;
    if (!has_path2) {
        EXPECT_EQ(temp.native(), std::wstring(buffer, length));
    }
}

TEST(WindowsLocations, ExecutablePathAndDefaultInstallDir) {
    const auto locations = make_system_locations();
    const auto exe = locations->executable_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(exe->filename().wstring(), L"windows_tests.exe");
    EXPECT_EQ(exe->parent_path(), wintest::program_dir());

    const std::string expected = path_to_text_lossy(exe->parent_path()) + "\\client";
    EXPECT_EQ(launcher::default_install_dir_for(exe), expected);
    EXPECT_EQ(launcher::default_install_dir_for(std::filesystem::path(L"C:\\Games\\Orlix\\Launcher.exe")), "C:\\Games\\Orlix\\client");
    EXPECT_EQ(launcher::default_install_dir_for(std::nullopt), ".\\client");
}

TEST(WindowsPaths, TextConversions) {
    EXPECT_EQ(path_from_utf8("C:\\Spiele\\J\xc3\xb6rg \xf0\x9f\x8e\xae").native(), L"C:\\Spiele\\J\u00f6rg \U0001F3AE");
    const wchar_t unpaired[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
    EXPECT_EQ(path_to_text_lossy(std::filesystem::path(unpaired)), "C:\\\xef\xbf\xbdx");
}

}  // namespace
}  // namespace orlix::platform
