// Temporary directory, executable path and the default install directory under Wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include "platform/dir_access.hpp"

#include "base/utf8_path.hpp"
#include "commands/launcher/install_location.hpp"
#include "platform/locations.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

TEST(WindowsLocations, TemporaryDirectoryIsTheUsersOwn) {
    const auto locations = make_system_locations();
    const auto temp = locations->temp_dir();
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp.string();
    // Wine 8 has no GetTempPath2W, so the fallback must agree with GetTempPathW.
    wchar_t buffer[MAX_PATH + 1];
    // The returned length leaves out the terminating zero, so it can build the string for the
    // comparison directly.
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    ASSERT_GT(length, 0u);
    // Looked up at run time, since a direct call would keep the test program from loading where
    // the function is absent. Where it exists the paths are not compared: GetTempPath2W may choose
    // another directory for a system process.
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

    const std::string expected = path_to_utf8_lossy(exe->parent_path()) + "\\client";
    EXPECT_EQ(launcher::default_install_dir_for(exe), expected);
    EXPECT_EQ(launcher::default_install_dir_for(std::filesystem::path(L"C:\\Games\\Orlix\\Launcher.exe")), "C:\\Games\\Orlix\\client");
    EXPECT_EQ(launcher::default_install_dir_for(std::nullopt), ".\\client");
}

// The launcher's folder under Wine is the player's to write in, so the game
// stays beside it; a folder whose access list lets the player only read and
// list it sends the game to %LOCALAPPDATA%\Orlix Launcher\client.
TEST(WindowsLocations, DefaultInstallDirFollowsTheFoldersAccessList) {
    const auto locations = make_system_locations();
    EXPECT_EQ(may_create_entries_in(wintest::program_dir()), MayCreate::Yes);
    EXPECT_EQ(launcher::default_install_dir(*locations), path_to_utf8_lossy(wintest::program_dir()) + "\\client");

    PWSTR raw = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &raw)));
    const std::filesystem::path local_app_data(raw);
    CoTaskMemFree(raw);
    const auto player_data = locations->player_data_dir();
    ASSERT_TRUE(player_data.has_value());
    EXPECT_EQ(*player_data, local_app_data / L"Orlix Launcher");

    const std::filesystem::path locked = wintest::program_dir() / L"read-only-launcher-folder";
    std::filesystem::remove_all(locked);
    ASSERT_TRUE(std::filesystem::create_directory(locked));
    // Protected: nothing inherited; everyone may read, list and traverse, no more.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FRFX;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    const BOOL set = SetFileSecurityW(locked.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    ASSERT_TRUE(set) << GetLastError();
    EXPECT_EQ(may_create_entries_in(locked), MayCreate::No);
    EXPECT_EQ(may_create_entries_in(wintest::program_dir() / L"no-such-folder"), MayCreate::No);

    class Installed final : public SystemLocations {
    public:
        Installed(const SystemLocations& system, std::filesystem::path exe) : m_system(system), m_exe(std::move(exe)) {}
        std::filesystem::path temp_dir() const override { return m_system.temp_dir(); }
        std::optional<std::filesystem::path> executable_path() const override { return m_exe; }
        std::optional<std::filesystem::path> player_data_dir() const override { return m_system.player_data_dir(); }

    private:
        const SystemLocations& m_system;
        std::filesystem::path m_exe;
    };
    const Installed installed(*locations, locked / L"Launcher.exe");
    // Launchers run in this prefix by other tests keep their content store
    // records there: the lookup is judged on a prefix without the folder.
    std::filesystem::remove_all(local_app_data / L"Orlix Launcher");
    EXPECT_EQ(launcher::default_install_dir(installed), path_to_utf8_lossy(local_app_data / L"Orlix Launcher" / L"client"));
    EXPECT_FALSE(std::filesystem::exists(local_app_data / L"Orlix Launcher")) << "nothing is created";

    // Put back a list that lets the test remove the folder.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    SetFileSecurityW(locked.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    std::filesystem::remove_all(locked);
}

TEST(WindowsPaths, TextConversions) {
    EXPECT_EQ(path_from_utf8("C:\\Spiele\\J\xc3\xb6rg \xf0\x9f\x8e\xae").native(), L"C:\\Spiele\\J\u00f6rg \U0001F3AE");
    const wchar_t unpaired[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
    EXPECT_EQ(path_to_utf8_lossy(std::filesystem::path(unpaired)), "C:\\\xef\xbf\xbdx");
    EXPECT_EQ(path_to_utf8(std::filesystem::path(unpaired)), std::nullopt);
    EXPECT_EQ(path_to_utf8(std::filesystem::path(L"C:\\Spiele\\J\u00f6rg \U0001F3AE")), "C:\\Spiele\\J\xc3\xb6rg \xf0\x9f\x8e\xae");
}

}  // namespace
}  // namespace orlix::platform
