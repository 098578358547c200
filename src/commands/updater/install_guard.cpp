#include "commands/updater/install_guard.hpp"

#include <array>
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

bool holds_installation(const fs::path& dir) {
    constexpr std::array markers{game_executable_name, version_file_name, manifest_file_name, staging_directory_name};
    for (const char* marker : markers) {
        if (holds_entry(dir, marker)) return true;
    }
    return false;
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
