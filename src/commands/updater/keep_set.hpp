#pragma once
// The game's file list (manifest.txt) read into the set of paths that the
// clean-up keeps. Pure logic: the caller reads the file.

#include <filesystem>
#include <set>
#include <string_view>

#include "base/result.hpp"

namespace orlix::updater {

// Paths below the installation directory, compared component by component,
// byte for byte (letter case counts).
class KeepSet {
public:
    void add(std::filesystem::path path) { m_paths.insert(std::move(path)); }
    bool contains(const std::filesystem::path& path) const { return m_paths.count(path) != 0; }
    std::size_t size() const { return m_paths.size(); }

private:
    std::set<std::filesystem::path> m_paths;
};

// One path per line (LF or CR LF), surrounding white space ignored, empty lines
// ignored, "/" and "\" both separating components; each line joined to
// install_dir. A line that starts at a root names nothing inside the directory
// and is passed over. Fails with "stream did not contain valid UTF-8".
Result<KeepSet> keep_set_from_manifest(std::string_view text, const std::filesystem::path& install_dir);

}  // namespace orlix::updater
