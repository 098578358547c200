#pragma once
// How much room a file system has left, behind an interface so that tests can
// stand in a disk of any size.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/result.hpp"

namespace orlix::platform {

class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // The bytes this user may still write on the file system that holds `path`
    // (an existing file or directory). Fails with the system's text.
    virtual Result<std::uint64_t> available_bytes(const std::filesystem::path& path) const = 0;
};

// statvfs on Linux, GetDiskFreeSpaceExW on Windows.
std::unique_ptr<DiskSpace> make_system_disk_space();

}  // namespace orlix::platform
