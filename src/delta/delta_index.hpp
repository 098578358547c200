#pragma once
// The index of a delta archive, its first entry: which file each entry makes
// and how, with the size and SHA-256 of the file it is made from (a delta's
// basis) and of the file it makes. The store's format notes in docs/ describe
// it; unknown members are ignored, a higher format is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orlix::delta {

inline constexpr const char* index_entry_name = "index.json";
inline constexpr int index_format = 1;
inline constexpr const char* codec_name = "librsync";

struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const FileDigest&) const = default;
};

enum class FileKind { Delta, Whole };

struct IndexedFile {
    std::string path;   // relative to the installation directory, "/" between components
    FileKind kind = FileKind::Whole;
    std::string entry;  // the archive entry that carries the delta or the whole file
    std::optional<FileDigest> basis;  // a delta's: the installed file it applies to
    FileDigest result;
    bool operator==(const IndexedFile&) const = default;
};

struct DeltaIndex {
    std::string from;
    std::string to;
    std::vector<IndexedFile> files;
    bool operator==(const DeltaIndex&) const = default;
};

// Fails with "The delta archive's index is damaged: <what>." for text that is
// not an index of this format: another format or codec, a member missing or
// of the wrong kind, a digest that is not 64 lower-case hex digits, a delta
// without its basis, a path or entry named twice, or the index's own entry
// name used for a file.
Result<DeltaIndex> parse_delta_index(std::string_view text);

// The index as compact JSON, members in a fixed order: the same index gives
// the same bytes.
std::string delta_index_text(const DeltaIndex& index);

}  // namespace orlix::delta
