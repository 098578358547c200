#pragma once
// Our ZIP reader: central directory in order, ZIP64, UTF-8 or code page 437
// names, and streamed decoding of stored, deflate, deflate64, bzip2, LZMA,
// Zstandard and XZ entries with their CRC-32 checked.
//
// Failure texts:
//   "<system message> (os error <n>)"    open: the file itself cannot be opened
//   "invalid Zip archive: <what>"        a malformed archive or entry, corrupt or
//                                        truncated data, or data longer or shorter
//                                        than the entry's declared size
//   "unsupported Zip archive: Compression method not supported"
//   "unsupported Zip archive: Password required to decrypt file"
//   "i/o error: <system message> (os error <n>)"
//   "Invalid checksum"                   data that does not match its CRC-32
//
// A ZipArchive may move between threads but is used by one thread at a time
// (it owns one file position).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace orlix::zip {

class ArchiveFile;

struct EntryInfo {
    std::string name;  // UTF-8, as stored ("/" between components)
    bool is_directory = false;  // the name ends in "/"
    bool encrypted = false;
    std::uint16_t flags = 0;  // the general purpose bit flag
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

// Receives an entry's decompressed data in order, at most 8 KiB at a time. A
// failure it returns ends the read with that text.
using DataSink = std::function<Status(std::span<const std::uint8_t>)>;

class ZipArchive {
public:
    // Opens the file and reads its central directory. Overlapping entries (two
    // sharing one local header) fail here, so no data is ever decoded twice.
    static Result<ZipArchive> open(const std::filesystem::path& path);
    // The same for a file the caller has opened for reading, or for an archive
    // in memory (a std::stringbuf).
    static Result<ZipArchive> open(std::unique_ptr<std::streambuf> file);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    const std::vector<EntryInfo>& entries() const;

    // Whether the entry can be read at all: fails for an encrypted entry, an
    // unsupported method, or a local header that does not match.
    Status check_readable(std::size_t index);

    // Streams the entry's decompressed data to the sink and checks its size and
    // CRC-32. Never holds the entry whole in memory.
    Status read_entry(std::size_t index, const DataSink& sink);

private:
    struct State;
    explicit ZipArchive(std::unique_ptr<State> state);
    static Result<ZipArchive> read_directory(ArchiveFile file);
    std::unique_ptr<State> m_state;
};

}  // namespace orlix::zip
