#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/os_error.hpp"
#include "platform/locations.hpp"
#include "platform/private_temp_dir.hpp"

namespace orlix::platform {

Result<std::filesystem::path> make_private_temp_directory(std::string_view prefix) {
    const auto locations = make_system_locations();
    std::string pattern = (locations->temp_dir() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp makes the directory itself (mode 0700) and fails on a name
    // already taken, so a directory or link planted there is never used.
    if (!::mkdtemp(pattern.data())) {
        return fail(os_error_text(std::error_code(errno, std::generic_category())) + " (" + pattern + ")");
    }
    return std::filesystem::path(pattern);
}

}  // namespace orlix::platform
