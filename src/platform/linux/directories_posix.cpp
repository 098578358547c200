#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.hpp"
#include "platform/directories.hpp"

namespace orlix::platform {

// std::filesystem::create_directory answers an existing directory, or a link
// to one, as success, and otherwise keeps mkdir's own errno.
OneLevel make_directory(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    if (!error) return {};
    return {fail(os_error_text(error)), error == std::errc::no_such_file_or_directory};
}

Result<bool> create_new_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return fail(os_error_text(std::error_code(errno, std::generic_category())));
}

}  // namespace orlix::platform
