/*
 * Tells how many bytes the calling user can still write on the file system that holds a path, by
 * asking statvfs.
 */
#include <sys/statvfs.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "platform/disk_space.hpp"

namespace orlix::platform {
namespace {

class StatvfsDiskSpace final : public DiskSpace {
public:
    // Both factors are widened to 64 bits before the product: 1000 blocks of 4096 bytes give
    // 4096000.
    Result<std::uint64_t> available_bytes(const std::filesystem::path& path) const override {
        struct statvfs info {};
        if (::statvfs(path.c_str(), &info) != 0) return fail(os_error_text_from_errno(errno));
        // f_bavail: the blocks an unprivileged user may still fill.
        return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    }
};

}  // namespace

std::unique_ptr<DiskSpace> make_system_disk_space() { return std::make_unique<StatvfsDiskSpace>(); }

}  // namespace orlix::platform
