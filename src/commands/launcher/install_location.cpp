#include "commands/launcher/install_location.hpp"

#include "platform/path_text.hpp"

namespace orlix::launcher {

std::string default_install_dir_for(const std::optional<std::filesystem::path>& executable) {
    std::filesystem::path base = ".";
    if (executable && executable->has_parent_path() && executable->parent_path() != *executable) {
        base = executable->parent_path();
    }
    return platform::path_to_text_lossy(base / "client");
}

}  // namespace orlix::launcher
