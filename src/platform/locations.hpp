#pragma once
// Where things are on this system: the user's temporary directory and the
// launcher's own executable. Safe to call from any thread.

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
};

std::unique_ptr<SystemLocations> make_system_locations();

}  // namespace orlix::platform
