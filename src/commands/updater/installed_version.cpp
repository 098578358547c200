#include "commands/updater/installed_version.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/utf8.hpp"

namespace orlix::updater {

std::string read_local_version(const std::filesystem::path& install_dir) {
    std::error_code error;
    const auto game = std::filesystem::symlink_status(install_dir / game_executable_name, error);
    if (error || !std::filesystem::exists(game)) return {};

    std::ifstream file(install_dir / version_file_name, std::ios::binary);
    if (!file) return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !utf8::is_valid(text)) return {};
    return std::string(utf8::trim_whitespace(text));
}

}  // namespace orlix::updater
