#include "self_update/install.hpp"

#include "platform/file_replace.hpp"
#include "platform/own_process.hpp"
#include "self_update/executable_install.hpp"

namespace orlix::self_update {

Status install_update(const UpdateOffer&, std::span<const std::uint8_t> package) {
    const auto executable = platform::current_executable_path();
    if (!executable) return executable.failure();
    return install_launcher_executable(package, *executable);
}

bool can_install_updates() {
    const auto executable = platform::current_executable_path();
    return executable && platform::can_replace_file(*executable);
}

}  // namespace orlix::self_update
