#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/utf8_path.hpp"
#include "platform/locations.hpp"
#include "platform/os_error_text.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/owner_only_acl.hpp"
#include "platform/windows/system_calls.hpp"

namespace orlix::platform {
namespace {

// One entry, full control for the user, inherited by everything made inside:
// the files and folders the caller puts there are the user's alone as well.
std::vector<BYTE> inherited_owner_only_acl(PSID user) {
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
    std::vector<BYTE> acl(size);
    auto* list = reinterpret_cast<PACL>(acl.data());
    if (!InitializeAcl(list, size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user)) {
        return {};
    }
    return acl;
}

std::wstring random_suffix(std::random_device& random) {
    wchar_t text[24];
    std::swprintf(text, 24, L"%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    return text;
}

}  // namespace

Result<std::filesystem::path> make_private_temp_directory(std::string_view prefix) {
    windows::ProcessIdentity identity;
    if (!windows::read_process_identity(identity)) return fail(to_text(last_os_error()));
    std::vector<BYTE> acl = inherited_owner_only_acl(identity.user());
    if (acl.empty()) return fail(to_text(last_os_error()));
    SECURITY_DESCRIPTOR descriptor{};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return fail(to_text(last_os_error()));
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const std::filesystem::path temp = make_system_locations()->temp_dir();
    const std::filesystem::path start = path_from_utf8(prefix);
    std::random_device random;
    // CreateDirectoryW never opens what is there: a taken name (a directory,
    // a file, a junction someone planted) fails, and another name is drawn.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = temp / (start.native() + random_suffix(random));
        const std::filesystem::path system_path = windows::long_path(path);
        windows::note_system_call(L"CreateDirectoryW", {system_path.native()});
        if (::CreateDirectoryW(system_path.c_str(), &attributes)) return path;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return fail(to_text(os_error(static_cast<long>(error))) + " (" + path_to_utf8_lossy(path) + ")");
    }
    return fail("No fresh name for a temporary directory below " + path_to_utf8_lossy(temp) + ".");
}

}  // namespace orlix::platform
