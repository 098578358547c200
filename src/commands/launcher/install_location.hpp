#pragma once
// The default installation directory: "client" beside the launcher.

#include <filesystem>
#include <optional>
#include <string>

namespace orlix::launcher {

// The directory "client" inside the executable's parent directory, or inside
// "." when the path is unknown or has no parent; as text, with what cannot be
// represented replaced by U+FFFD.
std::string default_install_dir_for(const std::optional<std::filesystem::path>& executable);

}  // namespace orlix::launcher
