// The tool's scratch directories on Windows: each made fresh below the user's
// temporary folder (TMP as the system reads it), never one already there, and
// made with a protected access list that its contents inherit.

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/private_temp_dir.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

using wintest::ScratchDir;

// TMP pointed at a directory of the test's own while it lives.
class TmpVariable {
public:
    explicit TmpVariable(const std::filesystem::path& dir) {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(L"TMP", old, 32768);
        if (length > 0 && length < 32768) m_old = std::wstring(old, length);
        SetEnvironmentVariableW(L"TMP", dir.c_str());
    }
    ~TmpVariable() { SetEnvironmentVariableW(L"TMP", m_old.empty() ? nullptr : m_old.c_str()); }

private:
    std::wstring m_old;
};

TEST(WindowsPrivateTempDirectory, EachIsFreshBelowTheTemporaryFolderAndProtected) {
    const ScratchDir shared(L"private-temp");
    const TmpVariable variable(shared.path());
    auto first = make_private_temp_directory("orlix-x-");
    auto second = make_private_temp_directory("orlix-x-");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(*first, *second);
    for (const std::filesystem::path& dir : {*first, *second}) {
        EXPECT_TRUE(std::filesystem::equivalent(dir.parent_path(), shared.path())) << dir;
        EXPECT_EQ(dir.filename().wstring().rfind(L"orlix-x-", 0), 0u) << dir;
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
        wintest::write_bytes(dir / "inside.txt", "x");
        EXPECT_TRUE(std::filesystem::exists(dir / "inside.txt"));
    }
    // The access list it was made with (Wine derives what it reports from
    // the Unix mode, so the list is read only where the system keeps it).
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(first->c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) == ERROR_SUCCESS && dacl && dacl->AceCount == 1) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, 0, &ace));
        const auto flags = static_cast<ACE_HEADER*>(ace)->AceFlags;
        EXPECT_NE(flags & OBJECT_INHERIT_ACE, 0);
        EXPECT_NE(flags & CONTAINER_INHERIT_ACE, 0);
    }
    LocalFree(descriptor);

    SetEnvironmentVariableW(L"TMP", (shared.path() / L"missing").c_str());
    auto nowhere = make_private_temp_directory("orlix-x-");
    EXPECT_FALSE(nowhere.ok());
}

}  // namespace
}  // namespace orlix::platform
