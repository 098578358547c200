#pragma once
// A directory tree as names and contents, to show that nothing in it changed.

#include <filesystem>
#include <map>
#include <string>

namespace orlix::test {

// Every name below `dir` (with '/' separators) and its content: the file's
// bytes, "<dir>" for a directory, "-> target" for a link.
std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& dir);

}  // namespace orlix::test
