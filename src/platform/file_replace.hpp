#pragma once
// Replacing a file in one step, so that nobody ever sees it half written.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace orlix::platform {

// Writes `bytes` into a new file beside `target`, flushes it to disk, gives it
// the target's permission bits and renames it over the target. On failure the
// target is untouched and the new file removed. Fails with
// "<system message> (os error <n>)".
Status replace_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Linux: true when this process may replace `target` that way, that is, may
// write the directory holding it. A file a package manager installed into a
// system directory is not for a user's process to replace.
bool can_replace_file(const std::filesystem::path& target);

}  // namespace orlix::platform
