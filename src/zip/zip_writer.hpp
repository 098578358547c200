/*
 * Declares the call that writes named sources, each a file path or a string of content, to one
 * archive and reports a size, CRC-32 and SHA-256 per entry.
 */
#pragma once
// TEMPORARY copy of the interface pub-zip delivers; replaced by theirs on merge.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace orlix::zip {

struct ArchiveSource {
    std::string name;
    // A std::string always selects the content alternative, even if it spells a path; a file needs
    // a std::filesystem::path.
    std::variant<std::filesystem::path, std::string> content;
};

struct ArchivedEntry {
    std::string name;
    std::uint64_t size;
    std::uint32_t crc32;
    std::array<std::uint8_t, 32> sha256;
};

struct WriteOptions {
    unsigned threads = 0;
    // Empty by default, and calling an empty std::function throws, so test it before each call.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Sources are taken by value: move the vector in to avoid copying the content strings.
Result<std::vector<ArchivedEntry>> write_archive(const std::filesystem::path& out, std::vector<ArchiveSource> sources,
                                                 const WriteOptions& options);

}  // namespace orlix::zip
