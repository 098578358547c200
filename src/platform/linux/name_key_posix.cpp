/*
 * Uses the path itself as key, so case differences count.
 */
#include "platform/name_key.hpp"

namespace orlix::platform {

std::filesystem::path name_key(const std::filesystem::path& path) { return path; }

}  // namespace orlix::platform
