#pragma once
// Working below one directory without ever going through a link inside it.
// Every step opens the next name relative to the directory in hand and refuses
// a symbolic link (Linux) or any reparse point (Windows), so a link planted in
// the tree, or swapped in while we work, never leads a write, a deletion or a
// walk outside. Links on the way to the root itself are followed: whoever
// chose the root chose that path.
//
// A link met where a directory must be fails the operation with
// link_in_the_way_text and stays as it is; nothing is created through it. A
// link met where a file is created is removed, as the link itself, and the
// real file takes its place; what it pointed to is never touched.
//
// On Windows a directory handle is held without FILE_SHARE_DELETE, so nobody
// can rename or delete a directory while a DirHandle holds it: names opened
// below it always resolve inside it. Close a child before removing it.
//
// A DirHandle is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/files.hpp"
#include "platform/input_file.hpp"

namespace orlix::platform {

enum class EntryKind { File, Directory, Link, Other };

struct DirEntry {
    std::filesystem::path name;
    EntryKind kind;  // Link: a symbolic link, or on Windows any reparse point
};

// "The install directory holds a link at "<relative>"; the update does not
// write through links."
std::string link_in_the_way_text(const std::filesystem::path& relative);

class DirHandle {
public:
    // Opens an existing directory, following links on the way to it. Fails with
    // the system's text (a missing directory, a file in its place).
    static Result<DirHandle> open(const std::filesystem::path& path);

    DirHandle(DirHandle&& other) noexcept;
    DirHandle& operator=(DirHandle&& other) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle();

    // Creates each missing directory of `relative` one level at a time and opens
    // the last one; an empty `relative` opens this directory again. A link on
    // the way fails with link_in_the_way_text. Something else in the way fails
    // with the system's text that creating the whole path would give: "already
    // exists" at the last level, "not a directory" (Windows: "path not found")
    // further up.
    Result<DirHandle> make_directories(const std::filesystem::path& relative) const;

    // Opens the existing child directory `name` for a walk. No value when the
    // name is (by now) a link, no directory or gone; the system's text when it
    // cannot be opened for another reason.
    Result<std::optional<DirHandle>> open_subdirectory(const std::filesystem::path& name) const;

    // Creates the file `name` for writing, or truncates the file already there.
    // A link in its place is removed first (retried a few times should one be
    // planted again meanwhile). Fails with the system's text (a directory in
    // its place, a read-only file, a file the running game holds open).
    Result<OutputFile> create_file(const std::filesystem::path& name) const;

    // Opens the existing file `name` for positioned reads. A link in its
    // place fails with link_in_the_way_text and is not followed; so does a
    // directory (with the system's text). Fails with the system's text (a
    // missing file; on Windows a file another program holds without sharing).
    Result<InputFile> open_file(const std::filesystem::path& name) const;

    // Renames the file `name` to `to_name` in the directory `to` (on the same
    // file system), replacing a file already there. The name itself moves, a
    // link as the link. Fails with the system's text (a missing file; on
    // Windows a file that a program holds open without sharing deletion).
    Status move_file(const std::filesystem::path& name, const DirHandle& to,
                     const std::filesystem::path& to_name) const;

    // The names in this directory with their kinds, never following a link.
    // Names that vanish while listed are passed over. Fails with the system's
    // text when the directory cannot be read.
    Result<std::vector<DirEntry>> list() const;

    // Deletes the name: a file, or a link as the link itself. A name that is
    // gone already is no failure; a directory is left alone. Fails with the
    // system's text.
    Status remove_file(const std::filesystem::path& name) const;

    // Removes the child directory `name` when it is empty and no link. Answers
    // whether it went.
    bool remove_empty_directory(const std::filesystem::path& name) const;

    // Where this directory lies: the root's path joined with `relative()`.
    const std::filesystem::path& path() const { return m_path; }
    // The path below the root, for texts.
    const std::filesystem::path& relative() const { return m_relative; }

    // For the platform layer's own calls: a file descriptor or a HANDLE, and on
    // Windows the path that names this directory with every link resolved.
    std::intptr_t native_handle() const { return m_handle; }
    const std::filesystem::path& resolved_path() const { return m_resolved; }

private:
    DirHandle(std::intptr_t handle, std::filesystem::path path, std::filesystem::path relative,
              std::filesystem::path resolved)
        : m_handle(handle), m_path(std::move(path)), m_relative(std::move(relative)), m_resolved(std::move(resolved)) {}
    DirHandle child(std::intptr_t handle, const std::filesystem::path& name) const {
        return DirHandle(handle, m_path / name, m_relative / name, m_resolved / name);
    }
    void close() noexcept;

    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t m_handle = no_handle;
    std::filesystem::path m_path;
    std::filesystem::path m_relative;
    std::filesystem::path m_resolved;
};

// Removes `name` below `dir` with everything in it, a link as the link itself,
// never following one. Failures are ignored; what cannot go stays.
void remove_tree(const DirHandle& dir, const std::filesystem::path& name);

// The components of a relative path that name a step: empty and "." parts name
// no step and are left out.
std::vector<std::filesystem::path> path_steps(const std::filesystem::path& relative);

}  // namespace orlix::platform
