#pragma once
// Our ZIP writer: the same sources give the same archive bytes on every host and
// with any number of threads, so a published archive can be rebuilt and compared.
//
// The bytes: entries sorted by name bytes; every local and central header with
// the time 1980-01-01 00:00, "version made by" 4.5 on MS-DOS, "version needed"
// 2.0 (4.5 for an entry with a ZIP64 field), the UTF-8 name flag (bit 11) and
// no other flag, external attributes 0 for a file and 0x10 (MS-DOS directory)
// for a directory, no extra field but ZIP64's where a size or offset reaches
// 0xFFFFFFFF (and the ZIP64 end records where the count reaches 0xFFFF), no data
// descriptors, no comments. Data is raw deflate from zlib at level 6, cut into
// 128 KiB blocks that are compressed independently (each primed with the 32 KiB
// before it and ended with a sync flush, the last one finished), which together
// form one deflate stream; an entry whose deflate data is not smaller than the
// file is stored instead.
//
// Memory stays flat in the archive's size: a fixed number of blocks is in
// flight, and the output is written as it is made.
//
// Failure texts (besides the sources' and the sink's own):
//   "<label>: the file changed while it was read"
//   "<name>: the name appears twice in the archive"
//   "<name>: the name is empty or longer than 65535 bytes"
//   "the compressor failed: <zlib's message>"
// On failure the sink is left incomplete; its caller removes what it holds.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "tools/publish/zip/byte_streams.hpp"

namespace orlix::zip {

struct EntrySource {
    std::string name;  // UTF-8, "/" between components, no leading "/"; a directory ends in "/"
    std::shared_ptr<const ByteSource> bytes;  // none for a directory
};

// What was archived, so the caller never reads the files twice. A directory has
// size 0, CRC 0 and the SHA-256 of no bytes.
struct ArchivedEntry {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::array<std::uint8_t, 32> sha256{};
};

// Where ZIP64 fields begin. The format's own limits; tests lower them to check
// ZIP64 archives without writing gigabytes.
struct Zip64Limits {
    std::uint64_t size = 0xFFFFFFFF;   // sizes and offsets at or above it go into ZIP64 fields
    std::uint64_t entries = 0xFFFF;    // an entry count at or above it needs the ZIP64 end records
};

struct WriteOptions {
    unsigned threads = 0;  // compressing threads; 0: one per core. The bytes written never depend on it
    // Uncompressed bytes written so far and in all; called on the calling
    // thread. May be empty.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Blocks of 128 KiB held at once (about 300 KiB of memory each); 0: the
    // default. An entry that fits is written from memory; a larger one is
    // streamed. Never changes the bytes.
    unsigned blocks_in_flight = 0;
    Zip64Limits zip64{};
};

// Writes the archive to `out` and returns each entry's size, CRC-32 and
// SHA-256 in archive order (sorted by name bytes). Runs on the calling thread
// plus the compressing threads and one reading thread, all joined before it
// returns.
Result<std::vector<ArchivedEntry>> write_archive(ByteSink& out, std::vector<EntrySource> entries,
                                                 const WriteOptions& options);

}  // namespace orlix::zip
