#pragma once
// What a name in the file system is, asked with the system's own calls (on
// Windows with the extended-length path, so a long path answers as a short
// one does).

#include <filesystem>

namespace orlix::platform {

enum class FollowLinks { No, Yes };
enum class PathKind { Missing, File, Directory, Link, Other };

// FollowLinks::No answers Link for a symbolic link (on Windows any reparse
// point) itself; FollowLinks::Yes answers what it leads to, Missing for a link
// that leads nowhere. Missing also when the name cannot be asked about (a
// parent that is no directory, or denies access).
PathKind path_kind(const std::filesystem::path& path, FollowLinks follow);

}  // namespace orlix::platform
