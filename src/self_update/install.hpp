#pragma once
// Installing a verified launcher package on this system.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "self_update/update_check.hpp"

namespace orlix::self_update {

// Windows: prepares the installer (installer_files.hpp), starts it through the
// shell ("open", normal window) and ends the process with exit code 0; returns
// only when that could not be done, leaving the launcher running.
// Linux: replaces the launcher's own executable with the package (an ELF
// executable) and returns; a restart then starts the new launcher.
Status install_update(const UpdateOffer& offer, std::span<const std::uint8_t> package);

// Whether install_update could do its work here. Windows: always (the
// installer runs with the user's rights). Linux: only when the launcher may
// replace its own executable; one a package manager put into a system
// directory is updated by that package manager instead.
bool can_install_updates();

}  // namespace orlix::self_update
