#pragma once
// The ZIP writer over files: sources that are files or bytes the caller
// holds, and the archive as a file, all opened through the platform's paths
// (so a deep tree opens on Windows too).
//
// Failure texts: "<path>: <system message> (os error <n>)" when a source or
// the output cannot be opened, read, sized or written; the writer's own (see
// zip_writer.hpp). On failure the output file is left incomplete; the caller
// removes it.

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "tools/publish/zip/zip_writer.hpp"

namespace orlix::zip {

struct ArchiveSource {
    std::string name;  // UTF-8, "/" between components, no leading "/"; a directory ends in "/"
    // A file to read, or bytes held by the caller (manifest.txt). Ignored for a directory.
    std::variant<std::filesystem::path, std::string> content;
};

// The bytes of a file, or of a copy of `bytes` ("(bytes in memory)" in texts).
std::shared_ptr<const ByteSource> file_source(std::filesystem::path path);
std::shared_ptr<const ByteSource> memory_source(std::string bytes);

// The archive's file, created or truncated.
Result<std::unique_ptr<ByteSink>> create_archive_file(const std::filesystem::path& path);

// Writes the archive of `sources` to the file `out` (the caller renames it
// into place); see write_archive(ByteSink&, ...).
Result<std::vector<ArchivedEntry>> write_archive(const std::filesystem::path& out, std::vector<ArchiveSource> sources,
                                                 const WriteOptions& options);

}  // namespace orlix::zip
