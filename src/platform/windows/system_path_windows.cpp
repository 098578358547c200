#include "platform/system_path.hpp"

#include "platform/windows/long_path.hpp"

namespace orlix::platform {

std::filesystem::path system_path(const std::filesystem::path& path) { return windows::long_path(path); }

}  // namespace orlix::platform
