#include <windows.h>

#include "platform/directories.hpp"
#include "platform/os_error_text.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/system_calls.hpp"

namespace orlix::platform {
namespace {

// A directory, or a link to one, counts as there.
bool is_directory_at(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// CreateDirectoryW on the extended-length path, with the system's own codes
// and texts: ERROR_ALREADY_EXISTS for something in the way,
// ERROR_PATH_NOT_FOUND for a missing parent. std::filesystem would go through
// the C runtime's mkdir, which turns them into errno values.
OneLevel make_directory(const std::filesystem::path& path) {
    const std::filesystem::path system_path = windows::long_path(path);
    windows::note_system_call(L"CreateDirectoryW", {system_path.native()});
    if (::CreateDirectoryW(system_path.c_str(), nullptr)) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS && is_directory_at(system_path)) return {};
    return {fail(to_text(os_error(static_cast<long>(error)))), error == ERROR_PATH_NOT_FOUND};
}

Result<bool> create_new_directory(const std::filesystem::path& path) {
    const std::filesystem::path system_path = windows::long_path(path);
    windows::note_system_call(L"CreateDirectoryW", {system_path.native()});
    if (::CreateDirectoryW(system_path.c_str(), nullptr)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    return fail(to_text(os_error(static_cast<long>(error))));
}

}  // namespace orlix::platform
