#pragma once
// Where things are on this system: the user's temporary directory, the
// launcher's own executable and the player's data folder. Safe to call from
// any thread.

#include <filesystem>
#include <memory>
#include <optional>

namespace orlix::platform {

class SystemLocations {
public:
    virtual ~SystemLocations() = default;

    // The current user's temporary directory (Windows: GetTempPath2W where the
    // system has it, else GetTempPathW; elsewhere TMPDIR, else /tmp).
    virtual std::filesystem::path temp_dir() const = 0;
    // The full path of the running executable, when the system can tell.
    virtual std::optional<std::filesystem::path> executable_path() const = 0;
    // The launcher's folder for the player's own data, whether or not it
    // exists yet (Linux: $XDG_DATA_HOME/orlix-launcher, with ~/.local/share
    // when that is unset or not absolute; Windows: %LOCALAPPDATA%\Orlix
    // Launcher); none when the system cannot tell.
    virtual std::optional<std::filesystem::path> player_data_dir() const = 0;
};

std::unique_ptr<SystemLocations> make_system_locations();

}  // namespace orlix::platform
