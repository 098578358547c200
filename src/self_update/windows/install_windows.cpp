#include "self_update/install.hpp"

#include <filesystem>
#include <system_error>

#include "base/os_error.hpp"
#include "platform/own_process.hpp"
#include "platform/shell_open.hpp"
#include "self_update/installer_files.hpp"

namespace orlix::self_update {

Status install_update(const UpdateOffer& offer, std::span<const std::uint8_t> package) {
    std::error_code error;
    InstallerSetup setup;
    setup.temp_root = std::filesystem::temp_directory_path(error);
    if (error) return fail(os_error_text(error));
    setup.launcher_arguments = platform::own_arguments();
    setup.system_root = platform::environment_variable("SYSTEMROOT");

    const auto launch = prepare_installer(offer.manifest.version_text, package, setup);
    if (!launch) return launch.failure();
    // An installer that could not be started leaves the launcher running, so
    // the player is not left with neither.
    if (auto started = platform::shell_open(launch->program, launch->parameters); !started) return started;
    platform::exit_process(0);
}

bool can_install_updates() { return true; }

}  // namespace orlix::self_update
