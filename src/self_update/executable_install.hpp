#pragma once
// Installing an update on Linux: the package is the new launcher executable.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace orlix::self_update {

// Replaces `target` (the running launcher's executable) with the package when
// it is an ELF executable, atomically and with the target's permission bits.
// Fails with "the update package is not a launcher executable" or
// "<system message> (os error <n>)"; the target is then untouched.
Status install_launcher_executable(std::span<const std::uint8_t> package, const std::filesystem::path& target);

}  // namespace orlix::self_update
