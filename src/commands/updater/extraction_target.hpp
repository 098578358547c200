#pragma once
// Where extraction writes: the installation directory, opened once, and the
// directories below it, each opened relative to its parent and never through
// a link (platform/dir_handle.hpp says what a link met there means).

#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "platform/dir_handle.hpp"
#include "platform/files.hpp"

namespace orlix::updater {

class ExtractionTarget {
public:
    explicit ExtractionTarget(platform::DirHandle root) : m_root(std::move(root)) {}

    // Creates the directory `relative` with its missing parents. Fails with the
    // system's text or the link text.
    Status make_directory(const std::filesystem::path& relative);

    // Creates or truncates the file `relative`, its missing parents made first.
    // A link in the file's own place is replaced by the file.
    Result<platform::OutputFile> create_file(const std::filesystem::path& relative);

private:
    // The parent of the last file stays open: an archive lists a directory's
    // files together, so most entries need no walk at all.
    Result<const platform::DirHandle*> directory(const std::filesystem::path& relative);

    platform::DirHandle m_root;
    std::filesystem::path m_open_relative;
    std::optional<platform::DirHandle> m_open;
};

}  // namespace orlix::updater
