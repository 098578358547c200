#pragma once
// Putting a Windows launcher package on disk as an installer to start: the
// package written or extracted into a new temporary directory, and the program
// and parameter string that start it. Portable file code; only the start
// itself (platform/shell_open.hpp) is the system's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "self_update/installer_args.hpp"

namespace orlix::self_update {

struct InstallerSetup {
    std::filesystem::path temp_root;               // where the new temporary directory is made
    std::vector<std::string> launcher_arguments;   // the running launcher's own arguments
    std::optional<std::string> system_root;        // SYSTEMROOT, for msiexec
    InstallMode mode = default_install_mode;
    std::vector<std::string> extra_arguments;
};

struct InstallerLaunch {
    std::filesystem::path program;  // the installer, or msiexec for a Windows Installer package
    std::string parameters;         // the argument list joined by single spaces
};

// Recognises the package by its first bytes and prepares its start:
//   ZIP: extracted into "<temp>/Orlix-<version>-updater-<random>/Orlix-<version>-installer/",
//        the first extracted .exe or .msi taken (entries whose names would leave
//        that directory are skipped);
//   "MZ": written as "<temp>/Orlix-<version>-updater-<random>/Orlix-<version>-installer.exe";
//   Windows Installer header: written the same way ending in ".msi".
// Fails with "the update package is not a Windows installer",
// "the update archive holds no .exe or .msi installer", the ZIP reader's text,
// or "<system message> (os error <n>)".
Result<InstallerLaunch> prepare_installer(std::string_view version, std::span<const std::uint8_t> package,
                                          const InstallerSetup& setup);

// The path below the extraction directory for an entry name, or none when the
// name is absolute, names a drive or stream (":"), or steps up with "..".
// Both "/" and "\" separate components.
std::optional<std::filesystem::path> safe_entry_path(std::string_view entry_name);

}  // namespace orlix::self_update
