#include "commands/updater/keep_set.hpp"

#include "base/utf8.hpp"
#include "base/utf8_path.hpp"

namespace orlix::updater {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool starts_at_root(std::string_view line) {
    if (is_separator(line.front())) return true;
    const std::filesystem::path first = path_from_utf8(line.substr(0, line.find_first_of("/\\")));
    return first.has_root_path();
}

// Joins the line's components to the directory. Empty and "." components name
// the same place as none, as they do when the operating system resolves it.
std::filesystem::path join_components(const std::filesystem::path& install_dir, std::string_view line) {
    std::filesystem::path path = install_dir;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = start;
        while (end < line.size() && !is_separator(line[end])) ++end;
        const std::string_view component = line.substr(start, end - start);
        if (!component.empty() && component != ".") path /= path_from_utf8(component);
        start = end + 1;
    }
    return path;
}

}  // namespace

Result<KeepSet> keep_set_from_manifest(std::string_view text, const std::filesystem::path& install_dir, NameKey key,
                                       NameRules rules) {
    if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
    KeepSet keep(key);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = utf8::trim_whitespace(line);
        // The empty test must come first, because starts_at_root reads the first character.
        if (line.empty() || starts_at_root(line) || is_unsafe_name_on(rules, line)) continue;
        keep.add(join_components(install_dir, line));
    }
    return keep;
}

}  // namespace orlix::updater
