#include "commands/updater/installed_version.hpp"

#include "base/utf8.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"

namespace orlix::updater {
namespace {

constexpr std::size_t max_version_file_bytes = 64 * 1024;

}  // namespace

std::string read_local_version(const std::filesystem::path& install_dir) {
    if (platform::path_kind(install_dir / game_executable_name, platform::FollowLinks::No) == platform::PathKind::Missing) {
        return {};
    }

    // A record of a few bytes, read only from a regular file in its place: an
    // archive may leave a huge version.txt or a link to /dev/zero or a FIFO,
    // which must not hold every later check.
    auto text = platform::read_small_file(install_dir / version_file_name, max_version_file_bytes);
    if (!text || !utf8::is_valid(*text)) return {};
    return std::string(utf8::trim_whitespace(*text));
}

}  // namespace orlix::updater
