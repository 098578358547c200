#pragma once
// Random-access reads of the archive with standard C++ streams only, so the
// reader builds unchanged for every platform: a file, or any stream buffer
// that seeks (the archive in memory).
//
// Failure texts:
//   open: "<system message> (os error <n>)"        the file cannot be opened
//   read_at: "i/o error: <system message> (os error <n>)"
//            "invalid Zip archive: Unexpected end of archive"  the file is shorter than read

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <streambuf>
#include <span>

#include "base/result.hpp"

namespace orlix::zip {

class ArchiveFile {
public:
    static Result<ArchiveFile> open(const std::filesystem::path& path);
    // A file the caller has opened for reading (the platform layer, which
    // knows the system's own ways to a path), or bytes in memory.
    static Result<ArchiveFile> adopt(std::unique_ptr<std::streambuf> file);

    std::uint64_t size() const { return m_size; }

    // Fills `into` completely with the bytes starting at `offset`.
    Status read_at(std::uint64_t offset, std::span<std::uint8_t> into);

private:
    explicit ArchiveFile(std::unique_ptr<std::streambuf> file, std::uint64_t size)
        : m_file(std::move(file)), m_size(size) {}

    std::unique_ptr<std::streambuf> m_file;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = UINT64_MAX;  // where the next read starts without a seek; unknown at first
};

}  // namespace orlix::zip
