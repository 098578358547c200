#include "platform/directories.hpp"

#include <system_error>

#include "base/os_error.hpp"

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;

// One level, as the system's mkdir reports it; an existing directory is no
// failure. std::filesystem::create_directories reports a file in the way as
// "not a directory", which the system never said.
std::error_code create_one(const fs::path& path) {
    std::error_code error;
    fs::create_directory(path, error);
    return error;
}

}  // namespace

Status create_directories(const fs::path& path) {
    if (path.empty()) return Ok{};
    std::error_code error = create_one(path);
    if (!error) return Ok{};
    if (error != std::errc::no_such_file_or_directory) return fail(os_error_text(error));

    const fs::path parent = path.parent_path();
    if (parent.empty() || parent == path) return fail(os_error_text(error));
    if (auto made = platform::create_directories(parent); !made) return made;
    error = create_one(path);
    if (error) return fail(os_error_text(error));
    return Ok{};
}

}  // namespace orlix::platform
