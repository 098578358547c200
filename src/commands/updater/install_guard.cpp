#include "commands/updater/install_guard.hpp"

#include <system_error>

#include "base/os_error.hpp"
#include "commands/updater/installed_version.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

bool holds_entry(const fs::path& dir, const char* name) {
    std::error_code error;
    return fs::exists(fs::symlink_status(dir / name, error));
}

// A lone version.txt or manifest.txt is too common a name to vouch for a
// folder; the game, an interrupted run's staging, or both records do.
bool holds_installation(const fs::path& dir) {
    if (holds_entry(dir, game_executable_name) || holds_entry(dir, staging_directory_name)) return true;
    return holds_entry(dir, version_file_name) && holds_entry(dir, manifest_file_name);
}

}  // namespace

Status check_install_directory(const fs::path& install_dir) {
    std::error_code error;
    const auto status = fs::status(install_dir, error);
    // A missing directory is made by the run; a file in its place fails there
    // with the system's own text.
    if (!fs::is_directory(status)) return Ok{};
    if (holds_installation(install_dir)) return Ok{};

    fs::directory_iterator listing(install_dir, error);
    if (error) return fail(os_error_text(error));
    if (listing != fs::directory_iterator()) return fail(foreign_directory_text);
    return Ok{};
}

}  // namespace orlix::updater
