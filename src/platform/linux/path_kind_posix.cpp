/*
 * Sorts what a path names into a few kinds. Any error, such as a denied lookup, counts as Missing.
 * A dangling link is Missing when followed and Link when not.
 */
#include "platform/path_kind.hpp"

#include <system_error>

namespace orlix::platform {

PathKind path_kind(const std::filesystem::path& path, FollowLinks follow) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = follow == FollowLinks::Yes ? fs::status(path, error) : fs::symlink_status(path, error);
    if (error || !fs::exists(status)) return PathKind::Missing;
    if (fs::is_symlink(status)) return PathKind::Link;
    if (fs::is_directory(status)) return PathKind::Directory;
    if (fs::is_regular_file(status)) return PathKind::File;
    return PathKind::Other;
}

}  // namespace orlix::platform
