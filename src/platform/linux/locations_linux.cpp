#include <cstdlib>
#include <system_error>

#include "platform/locations.hpp"

namespace orlix::platform {
namespace {

class LinuxLocations final : public SystemLocations {
public:
    std::filesystem::path temp_dir() const override {
        const char* tmpdir = std::getenv("TMPDIR");
        if (tmpdir && *tmpdir) return tmpdir;
        return "/tmp";
    }

    std::optional<std::filesystem::path> executable_path() const override {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
        return path;
    }
};

}  // namespace

std::unique_ptr<SystemLocations> make_system_locations() { return std::make_unique<LinuxLocations>(); }

}  // namespace orlix::platform
