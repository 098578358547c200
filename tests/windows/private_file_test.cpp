// The token file's protections: a DACL for the user alone, no write through a
// symbolic link, no write into a file that belongs to someone else. Under Wine
// (8.0) a file's DACL is derived from its Unix mode bits and what is set is not
// kept, a symbolic link is a Unix link that shows no reparse point, and an
// owner cannot be given away; those cases probe for it and are skipped with
// the reason, and the DACL the file is created with is checked as built.

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/private_file.hpp"
#include "platform/windows/owner_only_acl.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

using wintest::read_bytes;
using wintest::ScratchDir;

// Asks the process token for its user and returns a copy of the SID in a buffer that the caller
// owns.
std::vector<BYTE> current_user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    // With no buffer this call fails by design and reports the size needed for the second one.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    GetTokenInformation(token, TokenUser, info.data(), size, &size);
    CloseHandle(token);
    const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    // The SID lies inside info, which is gone when the function returns, so its bytes are copied
    // out.
    std::vector<BYTE> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

std::vector<BYTE> well_known_sid(WELL_KNOWN_SID_TYPE type) {
    // Starts with the largest size a SID can have and is cut to the real one afterwards: the SID
    // for everyone, S-1-1-0, takes 12 bytes.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    CreateWellKnownSid(type, nullptr, sid.data(), &size);
    sid.resize(size);
    return sid;
}

// What read_dacl found. The entries in allowed point into descriptor, which the destructor frees,
// so they must not be used after the view is gone, and a copied view would free the same memory
// twice.
struct DaclView {
    bool read = false;
    bool is_protected = false;
    std::vector<ACCESS_ALLOWED_ACE*> allowed;
    DWORD other_entries = 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ~DaclView() { LocalFree(descriptor); }
};

// Fills the view in place. When the call fails or the file has a null DACL, which restricts
// nobody, read stays false and the callers treat it as no usable answer.
void read_dacl(const std::filesystem::path& path, DaclView& view) {
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &view.descriptor) != ERROR_SUCCESS ||
        !dacl) {
        return;
    }
    view.read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(view.descriptor, &control, &revision);
    // The protected bit means that entries of the parent folder are not inherited.
    view.is_protected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        // Entries of other types, such as a denial, have to be counted too; otherwise a list with
        // extra entries could look like one with a single entry.
        if (static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            view.allowed.push_back(static_cast<ACCESS_ALLOWED_ACE*>(ace));
        } else {
            ++view.other_entries;
        }
    }
}

void expect_user_alone(const std::filesystem::path& path) {
    DaclView view;
    read_dacl(path, view);
    ASSERT_TRUE(view.read) << "no DACL could be read";
    EXPECT_TRUE(view.is_protected) << "inherited entries would widen it";
    // Exactly one entry, and asserted, because the checks below index it.
    ASSERT_EQ(view.allowed.size(), 1u);
    EXPECT_EQ(view.other_entries, 0u);
    auto user = current_user_sid();
    // SidStart is the first word of a SID stored in place at the end of the entry, so its address
    // is the address of the SID.
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&view.allowed[0]->SidStart), user.data())) << "the entry is not the user's";
    // The whole group of write bits must be present, and further bits are allowed, so an entry
    // with full access passes here and on the next line.
    EXPECT_EQ(view.allowed[0]->Mask & FILE_GENERIC_WRITE, static_cast<DWORD>(FILE_GENERIC_WRITE));
    EXPECT_EQ(view.allowed[0]->Mask & FILE_GENERIC_READ, static_cast<DWORD>(FILE_GENERIC_READ));
}

// Sets a DACL on `path` that lets everyone do everything.
bool open_to_everyone(const std::filesystem::path& path) {
    auto everyone = well_known_sid(WinWorldSid);
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = GENERIC_ALL;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID this field carries a pointer to a SID and not a name, hence the cast;
    // the buffer must live until SetEntriesInAclW returns.
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone.data());
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &entry, nullptr, &acl) != ERROR_SUCCESS) return false;
    // Without the flag for a protected DACL, entries inherited from the folder may stand beside
    // this one. That is enough for a file that should start out too open.
    const DWORD status = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, acl, nullptr);
    // SetEntriesInAclW allocated the list, so it is freed here once it has been applied, whatever
    // the status was.
    LocalFree(acl);
    return status == ERROR_SUCCESS;
}

// Whether this system keeps a DACL set on a file: Windows does; Wine answers
// with one made from the Unix mode bits.
bool file_dacls_are_kept(const std::filesystem::path& dir) {
    // Tried on a file of its own in the scratch folder, so the file under test is not touched.
    const auto probe = dir / L"dacl-probe";
    wintest::write_bytes(probe, "probe");
    auto user = current_user_sid();
    auto acl = windows::owner_only_acl(user.data());
    if (acl.empty()) return false;
    // The status is not consulted: what counts is whether the list can be read back, which the
    // lines below find out.
    SetNamedSecurityInfoW(const_cast<wchar_t*>(probe.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          reinterpret_cast<PACL>(acl.data()), nullptr);
    DaclView view;
    read_dacl(probe, view);
    // The same shape that expect_user_alone demands: protected, one allowing entry and no other.
    return view.read && view.is_protected && view.allowed.size() == 1 && view.other_entries == 0;
}

// Examines the list in memory without putting it on a file, so it also runs where file DACLs are
// not kept.
TEST(WindowsTokenFile, TheDaclItIsCreatedWithHasOneEntryForTheUser) {
    auto user = current_user_sid();
    auto acl = windows::owner_only_acl(user.data());
    ASSERT_FALSE(acl.empty());
    auto* list = reinterpret_cast<PACL>(acl.data());
    ASSERT_TRUE(IsValidAcl(list));
    ASSERT_EQ(list->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(list, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Header.AceFlags, 0) << "nothing inherits it";
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), user.data()));

    windows::ProcessIdentity identity;
    // The identity read by the code under test is compared with the SID that this file reads by
    // its own calls.
    ASSERT_TRUE(windows::read_process_identity(identity));
    EXPECT_TRUE(EqualSid(identity.user(), user.data()));
}

TEST(WindowsTokenFile, NewFileHasADaclForTheUserAlone) {
    ScratchDir dir(L"token-dacl");
    if (!file_dacls_are_kept(dir.path())) GTEST_SKIP() << "this system does not keep file DACLs (Wine derives them from mode bits)";
    const auto file = dir.path() / L"orlix_launch.token";
    // An empty result means success; a value would be the error.
    ASSERT_FALSE(write_private_file(file, "launch-1").has_value());
    EXPECT_EQ(read_bytes(file), "launch-1");
    expect_user_alone(file);
}

TEST(WindowsTokenFile, AnOlderFileOfTheUsersOwnIsNarrowed) {
    ScratchDir dir(L"token-narrow");
    if (!file_dacls_are_kept(dir.path())) GTEST_SKIP() << "this system does not keep file DACLs (Wine derives them from mode bits)";
    const auto file = dir.path() / L"orlix_launch.token";
    // The old text has 25 bytes and the new one 8, so a file that was overwritten but not cut
    // would keep a tail and fail the comparison.
    wintest::write_bytes(file, "an older and longer token");
    ASSERT_TRUE(open_to_everyone(file));
    // Confirms that the file has a readable list with allowing entries before the write, so the
    // check at the end has something to compare against.
    DaclView before;
    read_dacl(file, before);
    ASSERT_TRUE(before.read);
    ASSERT_FALSE(before.allowed.empty());

    ASSERT_FALSE(write_private_file(file, "launch-2").has_value());
    EXPECT_EQ(read_bytes(file), "launch-2");
    expect_user_alone(file);
}

TEST(WindowsTokenFile, ASymbolicLinkIsRefusedAndItsTargetUntouched) {
    ScratchDir dir(L"token-link");
    const auto target = dir.path() / L"elsewhere.txt";
    const auto file = dir.path() / L"orlix_launch.token";
    wintest::write_bytes(target, "precious");
    // The flag lets an ordinary user create the link where developer mode is on; elsewhere Windows
    // requires a privilege and the test is skipped.
    if (!CreateSymbolicLinkW(file.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "this system cannot make a symbolic link (error " << GetLastError() << ")";
    }
    // GetFileAttributesW describes the link itself and not its target, so a real symbolic link
    // shows the reparse point bit.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // Wine makes a Unix link that it follows even with FILE_FLAG_OPEN_REPARSE_POINT.
        GTEST_SKIP() << "the link does not show as a reparse point here (Wine keeps it as a Unix link)";
    }

    const auto error = write_private_file(file, "launch-3");
    ASSERT_TRUE(error.has_value()) << "written through the link";
    EXPECT_EQ(error->code, 681) << "ERROR_STOPPED_ON_SYMLINK";
    // Checked besides the error, because opening through the link with truncation would empty the
    // target even if the write were then refused.
    EXPECT_EQ(read_bytes(target), "precious");
}

TEST(WindowsTokenFile, AFileOwnedBySomeoneElseIsRefusedUnwritten) {
    ScratchDir dir(L"token-owner");
    const auto file = dir.path() / L"orlix_launch.token";
    wintest::write_bytes(file, "planted");
    // Everyone gets full access first, so that the refusal expected below comes from the
    // ownership; a DACL that shut the user out would give the same error code.
    ASSERT_TRUE(open_to_everyone(file));
    auto system = well_known_sid(WinLocalSystemSid);
    // Handing a file to an owner outside one's own token needs a privilege, so an ordinary account
    // ends in the skip.
    if (SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, system.data(),
                              nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        GTEST_SKIP() << "this system does not let the test give the file to another owner";
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                    &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // owner points into the descriptor, so the comparison has to come before LocalFree.
    const bool given_away = owner && EqualSid(owner, system.data());
    LocalFree(descriptor);
    if (!given_away) GTEST_SKIP() << "the owner did not change (Wine reports the Unix owner)";

    const auto error = write_private_file(file, "launch-4");
    ASSERT_TRUE(error.has_value()) << "written into another owner's file";
    EXPECT_EQ(error->code, ERROR_ACCESS_DENIED);
    // The old content must still be there: an error returned after the file had been cut or
    // written would not be enough.
    EXPECT_EQ(read_bytes(file), "planted");
}

}  // namespace
}  // namespace orlix::platform
