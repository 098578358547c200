#include "commands/updater/installed_version.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "platform/files.hpp"

namespace orlix::updater {

std::string read_local_version(const std::filesystem::path& install_dir) {
    std::error_code error;
    const auto game = std::filesystem::symlink_status(install_dir / game_executable_name, error);
    if (error || !std::filesystem::exists(game)) return {};

    // Read with the system's calls: the C++ streams throw when a version.txt
    // that is a directory (or a link to one) fails to read.
    auto text = platform::read_whole_file(install_dir / version_file_name);
    if (!text || !utf8::is_valid(*text)) return {};
    return std::string(utf8::trim_whitespace(*text));
}

}  // namespace orlix::updater
