/*
 * Writes and reads the text form of a version's file list, and looks up a single file in it.
 * parse_file_list checks the form of each line and the order of the paths, and gives either the
 * whole list or an error. The sort order matters throughout: find_record searches by halves, and a
 * list written unsorted would be refused when read back.
 */
#include "tools/publish/rules/file_list.hpp"

#include <algorithm>
#include <charconv>

namespace orlix::publish {
namespace {

bool is_hex_digest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Splits at the first two spaces only, so further spaces stay in the path: after a digest of 64
// characters and the size 12, the spaces are at 64 and 67 and the path starts at 68. On false the
// record may be half filled.
bool parse_line(std::string_view line, FileRecord& record) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return false;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view digest = line.substr(0, first);
    const std::string_view size = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (!is_hex_digest(digest) || size.empty() || path.empty()) return false;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), record.size);
    // The number must fill its field: "12x" stops early, and a size beyond 64 bits gives an error.
    if (error != std::errc() || end != size.data() + size.size()) return false;
    record.sha256 = digest;
    record.path = path;
    return true;
}

}  // namespace

std::string file_list_text(const FileList& files) {
    std::string text;
    for (const FileRecord& record : files) {
        text.append(record.sha256).append(" ").append(std::to_string(record.size)).append(" ").append(record.path).append("\n");
    }
    return text;
}

Result<FileList> parse_file_list(std::string_view text, std::string_view label) {
    FileList files;
    std::size_t start = 0;
    std::size_t line_number = 0;
    while (start < text.size()) {
        ++line_number;
        const std::size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        const std::string_view line = text.substr(start, ended ? end - start : std::string_view::npos);
        start = ended ? end + 1 : text.size();
        FileRecord record;
        // A last line without its line feed counts as damaged, which catches a text cut off inside
        // a line. The strict comparison refuses a repeated path as well as one out of order.
        if (!ended || !parse_line(line, record) || (!files.empty() && !(files.back().path < record.path))) {
            return fail("The file list " + std::string(label) + " is damaged at line " + std::to_string(line_number) + ".");
        }
        files.push_back(std::move(record));
    }
    return files;
}

std::string manifest_text(const FileList& files) {
    std::string text;
    for (const FileRecord& record : files) text.append(record.path).append("\n");
    return text;
}

std::string file_list_name(std::string_view version) {
    std::string name = "files/";
    name.append(version).append(".txt");
    return name;
}

const FileRecord* find_record(const FileList& files, std::string_view path) {
    // lower_bound gives the first path not less than the wanted one, which may be another path,
    // hence the comparison below. The pointer returned leads into `files` and lasts only while
    // that list is unchanged.
    const auto it = std::lower_bound(files.begin(), files.end(), path,
                                     [](const FileRecord& record, std::string_view p) { return record.path < p; });
    if (it == files.end() || it->path != path) return nullptr;
    return &*it;
}

}  // namespace orlix::publish
