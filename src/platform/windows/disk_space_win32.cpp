/*
 * Asks the system how many bytes the calling user may still write at a path, and hands that out
 * behind the DiskSpace interface.
 */
#include <windows.h>

#include "platform/disk_space.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

class Win32DiskSpace final : public DiskSpace {
public:
    Result<std::uint64_t> available_bytes(const std::filesystem::path& path) const override {
        // The caller's share: quotas count, as they do for the writes.
        ULARGE_INTEGER available{};
        // The two null pointers leave out the volume's total size and its overall free space.
        if (!::GetDiskFreeSpaceExW(windows::long_path(path).c_str(), &available, nullptr, nullptr)) return windows::last_error_failure();
        return static_cast<std::uint64_t>(available.QuadPart);
    }
};

}  // namespace

std::unique_ptr<DiskSpace> make_system_disk_space() { return std::make_unique<Win32DiskSpace>(); }

}  // namespace orlix::platform
