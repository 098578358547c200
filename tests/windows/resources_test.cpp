// The launcher executable's Windows resources and subsystem.

#include <gtest/gtest.h>

#include <cstring>

#include "windows_test_support.hpp"

namespace orlix {
namespace {

// The tests inspect the built launcher as a file and never run it: its header bytes, its version
// block and its mapped resources. The path is built once, before any test starts, and all three
// tests share it.
const std::filesystem::path launcher_exe = wintest::program_dir() / ORLIX_LAUNCHER_EXE;

// Looks up one string under US English (0409) and the Unicode code page (04b0). The system's
// pointer leads into `info`, so the text is copied out up to its terminating null. An absent or
// empty entry gives "<missing>", which then shows in the failed comparison.
std::wstring version_string(const std::vector<std::uint8_t>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(LauncherResources, RunsInTheGuiSubsystem) {
    const std::string image = wintest::read_bytes(launcher_exe);
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos{};
    std::memcpy(&dos, image.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS64 nt{};
    // The DOS header says where the NT headers start; they must fit in the file before the copy
    // below reads them.
    ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof nt, image.size());
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    EXPECT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // A console subsystem here would make Windows open a console window beside the launcher.
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(LauncherResources, VersionInformation) {
    const DWORD size = GetFileVersionInfoSizeW(launcher_exe.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(launcher_exe.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block holds the binary version numbers; `fixed` points into `info` and is valid
    // only as long as that buffer.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit numbers: 0x00000001 is 0 and 1, 0x00090000 is 9 and 0, together
    // 0.1.9.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00090000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00090000u);

    // The strings are stored apart from the numbers above, so either could change without the
    // other.
    EXPECT_EQ(version_string(info, L"FileVersion"), L"0.1.9");
    EXPECT_EQ(version_string(info, L"ProductVersion"), L"0.1.9");
    EXPECT_EQ(version_string(info, L"ProductName"), L"Orlix");
    EXPECT_EQ(version_string(info, L"FileDescription"), L"Orlix");
    EXPECT_EQ(version_string(info, L"CompanyName"), L"orlix");
}

TEST(LauncherResources, IconAndCommonControlsManifest) {
    // Mapped as data, the launcher's resources can be read without running its code.
    HMODULE module = LoadLibraryExW(launcher_exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);

    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(manifest, nullptr);
    HGLOBAL loaded = LoadResource(module, manifest);
    ASSERT_NE(loaded, nullptr);
    // Resource data carries no terminating null, so the length has to come from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, manifest));
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos) << text;
    // The window keeps 900 x 560 logical pixels on every monitor's scale.
    EXPECT_NE(text.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"),
              std::string::npos) << text;
    // Plain paths past 260 characters, where the system allows them.
    EXPECT_NE(text.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"),
              std::string::npos) << text;
    // Unmapping ends the resource pointers; `text` is a copy of its own.
    FreeLibrary(module);
}

}  // namespace
}  // namespace orlix
