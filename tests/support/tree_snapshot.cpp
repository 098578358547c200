/*
 * Flattens a directory tree into a map from relative name to content, so that two snapshots can be
 * compared with a single equality check.
 */
#include "support/tree_snapshot.hpp"

#include "support/temp_dir.hpp"

namespace orlix::test {

std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), dir).generic_string();
        // Links come first because is_directory() follows them: a link to a directory would
        // otherwise be recorded as "<dir>".
        if (it->is_symlink()) {
            seen[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            seen[name] = "<dir>";
        } else {
            seen[name] = read_file(it->path());
        }
    }
    return seen;
}

}  // namespace orlix::test
