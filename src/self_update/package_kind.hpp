#pragma once
// What a downloaded launcher package is, told by its first bytes.

#include <cstdint>
#include <span>

namespace orlix::self_update {

enum class PackageKind {
    Unknown,
    Zip,          // 50 4B 03 04, 50 4B 05 06, 50 4B 07 08, or 50 4B 30 30 50 4B 03 04
    Executable,   // 4D 5A ("MZ"): an executable installer
    MsiPackage,   // D0 CF 11 E0 A1 B1 1A E1: a Windows Installer package
    ElfExecutable // 7F 45 4C 46: a Linux launcher executable
};

PackageKind recognise_package(std::span<const std::uint8_t> bytes);

}  // namespace orlix::self_update
