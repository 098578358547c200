#pragma once
// The command line of a launcher installer on Windows: argument lists for an
// executable installer and for a Windows Installer package run by msiexec, the
// two escaping rules for the launcher's own arguments, and where msiexec is.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlix::self_update {

enum class InstallMode { BasicUi, Quiet, Passive };

// The launcher is installed passively unless configured otherwise.
inline constexpr InstallMode default_install_mode = InstallMode::Passive;

// Executable-installer rule: enclosed in double quotes when empty or holding a
// space, a tab or "/"; n backslashes before a double quote become 2n+1 and the
// quote; when enclosed, n backslashes at the end become 2n.
std::string escape_for_executable_installer(std::string_view argument);

// Windows Installer rule: empty becomes four double quotes; without a space or
// a double quote unchanged; otherwise each double quote becomes four, and the
// whole is wrapped in two double quotes on each side, or for "-name=value" only
// the value is.
std::string escape_for_windows_installer(std::string_view argument);

// Mode arguments, "/UPDATE", "/ARGS", the launcher's arguments escaped by the
// executable-installer rule, then the extra arguments as they are.
std::vector<std::string> executable_installer_arguments(InstallMode mode, std::span<const std::string> launcher_arguments,
                                                        std::span<const std::string> extra_arguments);

// "/i", the package path in double quotes, the mode argument, "/promptrestart",
// the extra arguments, "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS="<the launcher's
// arguments, each escaped by the Windows Installer rule, joined by spaces>".
std::vector<std::string> windows_installer_arguments(std::string_view package_path, InstallMode mode,
                                                     std::span<const std::string> launcher_arguments,
                                                     std::span<const std::string> extra_arguments);

// "<system root>\System32\msiexec.exe", or "msiexec.exe" without a system root.
std::string msiexec_path(const std::optional<std::string>& system_root);

// The arguments joined by single spaces: the parameter string for the shell.
std::string join_arguments(std::span<const std::string> arguments);

}  // namespace orlix::self_update
