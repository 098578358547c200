/*
 * Classifies a path by its Windows file attributes. The path is first put into its long form, then
 * either opened, which resolves links, or queried by name, which reports a link at its end as a
 * link. Both ways end in the same attribute test.
 */
#include "platform/path_kind.hpp"

#include <windows.h>

#include "platform/windows/long_path.hpp"

namespace orlix::platform {
namespace {

PathKind kind_of(DWORD attributes) {
    // Links come first because a junction or directory link carries the directory bit too.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Other;
    return PathKind::File;
}

// Opening the name follows every link on the way and at its end; the handle
// tells what was reached.
PathKind followed_kind(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened.
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Each failure to open counts as missing, including a link whose target is gone or a refused
    // access.
    if (handle == INVALID_HANDLE_VALUE) return PathKind::Missing;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return PathKind::Other;
    // What was reached may still carry the reparse bit; with it cleared, a followed path is never
    // reported as a link.
    return kind_of(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
}

}  // namespace

PathKind path_kind(const std::filesystem::path& path, FollowLinks follow) {
    if (path.empty()) return PathKind::Missing;
    const std::filesystem::path system_path = windows::long_path(path);
    if (follow == FollowLinks::Yes) return followed_kind(system_path);
    const DWORD attributes = ::GetFileAttributesW(system_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return kind_of(attributes);
}

}  // namespace orlix::platform
