#include "commands/updater/install_guard.hpp"

#include "commands/updater/installed_version.hpp"
#include "platform/dir_handle.hpp"
#include "platform/path_kind.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

bool holds_entry(const fs::path& dir, const char* name) {
    return platform::path_kind(dir / name, platform::FollowLinks::No) != platform::PathKind::Missing;
}

// A lone version.txt or manifest.txt is too common a name to vouch for a
// folder; the game, an interrupted run's staging, or both records do.
bool holds_installation(const fs::path& dir) {
    if (holds_entry(dir, game_executable_name) || holds_entry(dir, staging_directory_name)) return true;
    return holds_entry(dir, version_file_name) && holds_entry(dir, manifest_file_name);
}

}  // namespace

Status check_install_directory(const fs::path& install_dir) {
    // A missing directory is made by the run; a file in its place fails there
    // with the system's own text.
    if (platform::path_kind(install_dir, platform::FollowLinks::Yes) != platform::PathKind::Directory) return Ok{};
    if (holds_installation(install_dir)) return Ok{};

    auto dir = platform::DirHandle::open(install_dir);
    if (!dir) return dir.failure();
    auto entries = dir->list();
    if (!entries) return entries.failure();
    if (!entries->empty()) return fail(foreign_directory_text);
    return Ok{};
}

}  // namespace orlix::updater
