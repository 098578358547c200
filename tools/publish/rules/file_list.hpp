#pragma once
// A version's file list: what the build folder held, file by file. It is the
// store's side file "files/<version>.txt", which the launcher never reads: one
// line per file, "<sha256 hex> <size> <path>\n", sorted by the path's bytes.
// The path is the rest of the line (it may hold spaces, never a line end).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orlix::publish {

struct FileRecord {
    std::string path;  // UTF-8, "/" between components
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const FileRecord&) const = default;
};

using FileList = std::vector<FileRecord>;  // sorted by path bytes, no repeats

std::string file_list_text(const FileList& files);

// Fails with "The file list <label> is damaged at line <n>." for a line that
// is not of the form, and for paths out of order or repeated.
Result<FileList> parse_file_list(std::string_view text, std::string_view label);

// manifest.txt as the tool writes it: every path of the list, one per line,
// LF ends, in the list's order.
std::string manifest_text(const FileList& files);

// "files/<version>.txt", relative to the store root.
std::string file_list_name(std::string_view version);

const FileRecord* find_record(const FileList& files, std::string_view path);

}  // namespace orlix::publish
