/*
 * Tries the full path first, climbs only while a parent is missing, then creates each level on the
 * way back.
 */
#include "platform/directories.hpp"

namespace orlix::platform {

Status create_directories(const std::filesystem::path& path) {
    if (path.empty()) return Ok{};
    OneLevel made = make_directory(path);
    if (made.outcome || !made.parent_missing) return made.outcome;

    const std::filesystem::path parent = path.parent_path();
    // A root is its own parent, which would recurse forever.
    if (parent.empty() || parent == path) return made.outcome;
    if (auto parents = platform::create_directories(parent); !parents) return parents;
    return make_directory(path).outcome;
}

}  // namespace orlix::platform
