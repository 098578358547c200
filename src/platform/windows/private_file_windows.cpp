#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/handle.hpp"
#include "platform/os_error_text.hpp"
#include "platform/private_file.hpp"
#include "platform/windows/owner_only_acl.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/system_calls.hpp"

namespace orlix::platform {
namespace {

using windows::ProcessIdentity;

void close_handle(void* handle) { CloseHandle(handle); }
using FileHandle = Handle<void, &close_handle>;

// ERROR_STOPPED_ON_SYMLINK: "The create operation stopped after reaching a
// symbolic link", which mingw-w64's headers leave out.
constexpr long stopped_on_symlink = 681;

void free_local(void* memory) { LocalFree(memory); }
using LocalMemory = Handle<void, &free_local>;

// A symbolic link or junction, opened as itself; or anything but a disk file.
std::optional<OsError> refuse_unless_plain_file(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return last_os_error();
    const bool reparse_point = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (reparse_point || GetFileType(file) != FILE_TYPE_DISK) return os_error(stopped_on_symlink);
    return std::nullopt;
}

// The file's owner is the current user (or the owner its new files get).
bool is_owned_by(HANDLE file, const ProcessIdentity& identity) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        return false;
    }
    const LocalMemory held(descriptor);
    return owner && (EqualSid(owner, identity.user()) || EqualSid(owner, identity.default_owner()));
}

std::optional<OsError> write_all(HANDLE file, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) return last_os_error();
        written += done;
    }
    return std::nullopt;
}

}  // namespace

// The temporary directory is the user's own on Windows, but the file carries
// the promises of the Linux one all the same: created with a DACL for the user
// alone, never written through a reparse point (a symbolic link or junction is
// opened as itself and refused), and refused when it exists and belongs to
// someone else. An older file of the user's own is narrowed to the same DACL.
std::optional<OsError> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    ProcessIdentity identity;
    if (!windows::read_process_identity(identity)) return last_os_error();
    std::vector<BYTE> acl = windows::owner_only_acl(identity.user());
    if (acl.empty()) return last_os_error();
    SECURITY_DESCRIPTOR descriptor{};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return last_os_error();
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

    // Opened, not created over: nothing is truncated before the checks.
    const std::filesystem::path system_path = windows::long_path(path);
    windows::note_system_call(L"CreateFileW", {system_path.native()});
    HANDLE raw = CreateFileW(system_path.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_os_error();
    FileHandle file(raw);
    if (auto refused = refuse_unless_plain_file(file.get())) return refused;
    if (!is_owned_by(file.get(), identity)) return os_error(ERROR_ACCESS_DENIED);
    const DWORD narrowed = SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
    if (narrowed != ERROR_SUCCESS) return os_error(static_cast<long>(narrowed));
    if (!SetEndOfFile(file.get())) return last_os_error();
    if (auto failed = write_all(file.get(), bytes)) return failed;
    if (!CloseHandle(file.release())) return last_os_error();
    return std::nullopt;
}

}  // namespace orlix::platform
