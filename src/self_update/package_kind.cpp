/*
 * Tells a package's format from its leading bytes alone; the formats start with different bytes,
 * so the order of the tests does not affect the answer.
 */
#include "self_update/package_kind.hpp"

#include <algorithm>
#include <initializer_list>

namespace orlix::self_update {
namespace {

// The length test must come first, because std::equal reads as many bytes as the prefix has. Empty
// or truncated input therefore matches nothing and ends up as Unknown.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool is_zip(std::span<const std::uint8_t> bytes) {
    return starts_with(bytes, {0x50, 0x4B, 0x03, 0x04}) || starts_with(bytes, {0x50, 0x4B, 0x05, 0x06}) ||
           starts_with(bytes, {0x50, 0x4B, 0x07, 0x08}) ||
           starts_with(bytes, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04});
}

}  // namespace

PackageKind recognise_package(std::span<const std::uint8_t> bytes) {
    if (is_zip(bytes)) return PackageKind::Zip;
    if (starts_with(bytes, {0x4D, 0x5A})) return PackageKind::Executable;
    if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::MsiPackage;
    if (starts_with(bytes, {0x7F, 0x45, 0x4C, 0x46})) return PackageKind::ElfExecutable;
    return PackageKind::Unknown;
}

}  // namespace orlix::self_update
