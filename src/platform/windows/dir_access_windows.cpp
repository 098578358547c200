#include "platform/dir_access.hpp"

#include <windows.h>

#include <vector>

#include "base/handle.hpp"
#include "platform/windows/long_path.hpp"

namespace orlix::platform {
namespace {

using TokenHandle = Handle<void, &CloseHandle>;

// The directory's owner, group and DACL, as AccessCheck needs them.
std::vector<BYTE> security_descriptor(const std::filesystem::path& directory) {
    const std::wstring path = windows::long_path(directory).native();
    constexpr SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> descriptor(needed);
    if (!GetFileSecurityW(path.c_str(), wanted, descriptor.data(), needed, &needed)) return {};
    return descriptor;
}

// AccessCheck takes an impersonation token; the process token (for an
// administrator without elevation, the filtered one) is copied into one.
TokenHandle impersonation_token() {
    HANDLE process_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process_token)) return TokenHandle{};
    const TokenHandle owned(process_token);
    HANDLE copy = nullptr;
    if (!DuplicateToken(process_token, SecurityImpersonation, &copy)) return TokenHandle{};
    return TokenHandle(copy);
}

}  // namespace

MayCreate may_create_entries_in(const std::filesystem::path& directory) {
    std::vector<BYTE> descriptor = security_descriptor(directory);
    if (descriptor.empty()) return MayCreate::No;
    const TokenHandle token = impersonation_token();
    if (!token) return MayCreate::No;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    // A new folder (the game's) and new files in it.
    DWORD desired = FILE_ADD_SUBDIRECTORY | FILE_ADD_FILE;
    MapGenericMask(&desired, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!AccessCheck(descriptor.data(), token.get(), desired, &mapping, &privileges, &privileges_size, &granted, &allowed)) {
        return MayCreate::No;
    }
    return allowed ? MayCreate::Yes : MayCreate::No;
}

}  // namespace orlix::platform
