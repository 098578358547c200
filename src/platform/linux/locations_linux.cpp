/*
 * Finds the temporary directory, the running executable and the player's data directory from the
 * environment and /proc. The values are looked up again on each call and nothing is created on
 * disk.
 */
#include <cstdlib>
#include <system_error>

#include "platform/locations.hpp"

namespace orlix::platform {
namespace {

class LinuxLocations final : public SystemLocations {
public:
    std::filesystem::path temp_dir() const override {
        const char* tmpdir = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        if (tmpdir && *tmpdir) return tmpdir;
        return "/tmp";
    }

    std::optional<std::filesystem::path> executable_path() const override {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
        return path;
    }

    std::optional<std::filesystem::path> player_data_dir() const override {
        std::filesystem::path data;
        // A relative XDG_DATA_HOME is to be ignored, as if unset.
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
            data = xdg;
        } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
            data = std::filesystem::path(home) / ".local" / "share";
        } else {
            // Without an absolute path in either variable there is no answer, rather than a path
            // relative to the current directory.
            return std::nullopt;
        }
        // With XDG_DATA_HOME unset and HOME=/home/player this gives
        // /home/player/.local/share/orlix-launcher.
        return data / "orlix-launcher";
    }
};

}  // namespace

std::unique_ptr<SystemLocations> make_system_locations() { return std::make_unique<LinuxLocations>(); }

}  // namespace orlix::platform
