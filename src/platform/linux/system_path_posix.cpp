/*
 * Hands back the given path unchanged, without touching the file system.
 */
#include "platform/system_path.hpp"

namespace orlix::platform {

std::filesystem::path system_path(const std::filesystem::path& path) { return path; }

}  // namespace orlix::platform
