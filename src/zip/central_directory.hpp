#pragma once
// Finding and reading the central directory: the end record (after an optional
// archive comment), the ZIP64 locator and record, and one entry per central
// header in directory order with its ZIP64 extra field applied.
//
// Fails with "invalid Zip archive: <what>" for a malformed directory and with
// "i/o error: …" when the file cannot be read.

#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "zip/archive_file.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {

struct CentralDirectory {
    std::vector<EntryInfo> entries;
    std::uint64_t offset = 0;  // where the directory starts: no entry data lies beyond it
};

Result<CentralDirectory> read_central_directory(ArchiveFile& file);

}  // namespace orlix::zip
