#include "commands/updater/unlisted_files.hpp"

#include "platform/dir_handle.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using platform::DirEntry;
using platform::DirHandle;
using platform::EntryKind;

// Names compare as the file system compares them: on Windows a VERSION.TXT is
// version.txt, and a listed Data/A.pak is the data/a.pak on disk.
bool is_kept_file(const fs::path& path, const CleanupScope& scope) {
    const KeepSet& keep = scope.keep;
    return keep.same_name(path, scope.version_file) || keep.same_name(path, scope.manifest_file) || keep.contains(path);
}

Status clean_directory(const DirHandle& dir, const CleanupScope& scope);

// Enters the child by its handle: if it is no directory by now (a link swapped
// in), there is nothing to walk and it is left alone.
Status clean_subdirectory(const DirHandle& parent, const fs::path& name, const CleanupScope& scope) {
    if (scope.before_entering) scope.before_entering(parent.path() / name);
    {
        auto child = parent.open_subdirectory(name);
        if (!child) return child.failure();
        if (!child->has_value()) return Ok{};
        if (auto nested = clean_directory(**child, scope); !nested) return nested;
    }  // closed before it is removed
    parent.remove_empty_directory(name);  // succeeds only when it is empty by now
    return Ok{};
}

Status clean_directory(const DirHandle& dir, const CleanupScope& scope) {
    auto entries = dir.list();
    if (!entries) return entries.failure();
    for (const DirEntry& entry : *entries) {
        const fs::path path = dir.path() / entry.name;
        if (scope.keep.same_name(path, scope.staging_dir)) continue;
        if (entry.kind == EntryKind::Link) continue;
        if (entry.kind == EntryKind::Directory) {
            if (auto walked = clean_subdirectory(dir, entry.name, scope); !walked) return walked;
            continue;
        }
        if (is_kept_file(path, scope)) continue;
        if (auto removed = dir.remove_file(entry.name); !removed) return removed;
    }
    return Ok{};
}

}  // namespace

Status remove_unlisted_files(const fs::path& dir, const CleanupScope& scope) {
    auto root = DirHandle::open(dir);
    if (!root) return root.failure();
    return clean_directory(*root, scope);
}

}  // namespace orlix::updater
