#pragma once
// The game's file list (manifest.txt) read into the set of paths that the
// clean-up keeps. Pure logic: the caller reads the file.

#include <filesystem>
#include <set>
#include <string_view>

#include "base/result.hpp"
#include "commands/updater/windows_names.hpp"

namespace orlix::updater {

// The form under which the file system compares a path's names:
// platform::name_key (byte for byte on Linux, letter case ignored on Windows),
// or any rule a test chooses.
using NameKey = std::filesystem::path (*)(const std::filesystem::path&);

// Paths below the installation directory, compared component by component
// under the file system's rule for names.
class KeepSet {
public:
    explicit KeepSet(NameKey key) : m_key(key) {}
    void add(const std::filesystem::path& path) { m_paths.insert(m_key(path)); }
    bool contains(const std::filesystem::path& path) const { return m_paths.count(m_key(path)) != 0; }
    std::size_t size() const { return m_paths.size(); }

    // Whether the two paths name the same file under the same rule.
    bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) const { return m_key(a) == m_key(b); }

private:
    NameKey m_key;
    std::set<std::filesystem::path> m_paths;
};

// One path per line (LF or CR LF), surrounding white space ignored, empty lines
// ignored, "/" and "\" both separating components; each line joined to
// install_dir. A line that starts at a root names nothing inside the directory
// and is passed over; so is, under Windows' rules, a line that an extracted
// entry could not carry (windows_names.hpp): it keeps no file, and the
// clean-up deletes only by the names the directory listing gives, never by a
// line. Fails with "stream did not contain valid UTF-8".
Result<KeepSet> keep_set_from_manifest(std::string_view text, const std::filesystem::path& install_dir, NameKey key,
                                       NameRules rules = host_name_rules);

}  // namespace orlix::updater
