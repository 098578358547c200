#include "commands/updater/installed_version.hpp"

#include "base/utf8.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"

namespace orlix::updater {

std::string read_local_version(const std::filesystem::path& install_dir) {
    if (platform::path_kind(install_dir / game_executable_name, platform::FollowLinks::No) == platform::PathKind::Missing) {
        return {};
    }

    // Read with the system's calls: the C++ streams throw when a version.txt
    // that is a directory (or a link to one) fails to read.
    auto text = platform::read_whole_file(install_dir / version_file_name);
    if (!text || !utf8::is_valid(*text)) return {};
    return std::string(utf8::trim_whitespace(*text));
}

}  // namespace orlix::updater
