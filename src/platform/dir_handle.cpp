// The parts of DirHandle that are the same on every system.

#include "platform/dir_handle.hpp"

#include <utility>

#include "base/utf8_path.hpp"

namespace orlix::platform {

DirHandle::DirHandle(DirHandle&& other) noexcept
    : m_handle(other.m_handle),
      m_path(std::move(other.m_path)),
      m_relative(std::move(other.m_relative)),
      m_resolved(std::move(other.m_resolved)) {
    // The source gives up the handle, so its destructor does not close the one now held here.
    other.m_handle = no_handle;
}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
    // Without this check a self-move would close the handle it is about to keep.
    if (this != &other) {
        close();
        m_handle = other.m_handle;
        other.m_handle = no_handle;
        m_path = std::move(other.m_path);
        m_relative = std::move(other.m_relative);
        m_resolved = std::move(other.m_resolved);
    }
    return *this;
}

DirHandle::~DirHandle() { close(); }

std::string link_in_the_way_text(const std::filesystem::path& relative) {
    std::string shown = path_to_utf8_lossy(relative);
#ifdef _WIN32
    for (char& c : shown) {
        if (c == '\\') c = '/';  // the archive's own separator
    }
#endif
    return "The install directory holds a link at \"" + shown + "\"; the update does not write through links.";
}

// "a/./b/" gives "a" and "b": the trailing slash yields an empty part. A leading root is dropped,
// but ".." is kept as a step.
std::vector<std::filesystem::path> path_steps(const std::filesystem::path& relative) {
    std::vector<std::filesystem::path> steps;
    for (const auto& part : relative.relative_path()) {
        if (part.empty() || part == ".") continue;
        steps.push_back(part);
    }
    return steps;
}

void remove_tree(const DirHandle& dir, const std::filesystem::path& name) {
    auto opened = dir.open_subdirectory(name);
    if (!opened) return;
    if (!opened->has_value()) {
        // A file or a link: it goes as itself.
        (void)dir.remove_file(name);
        return;
    }
    {
        // Moving the child out of the optional ties its handle to this block; left in `opened`, it
        // would stay open until the function returns.
        const DirHandle child = std::move(**opened);
        auto entries = child.list();
        if (entries) {
            for (const DirEntry& entry : *entries) {
                // If the directory was swapped for a link since the listing, the recursive call
                // gets no value from open_subdirectory and removes the link itself.
                if (entry.kind == EntryKind::Directory) {
                    remove_tree(child, entry.name);
                    continue;
                }
                (void)child.remove_file(entry.name);
            }
        }
    }  // the child is closed before it is removed
    // Anything that could not be deleted keeps this directory non-empty, so it and its parents
    // stay.
    dir.remove_empty_directory(name);
}

}  // namespace orlix::platform
