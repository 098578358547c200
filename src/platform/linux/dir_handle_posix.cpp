#include "platform/dir_handle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/handle.hpp"
#include "base/os_error.hpp"

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;

// A planted link that keeps coming back after we removed it is given up on.
constexpr int link_replacement_attempts = 4;

Failure errno_failure(int error) { return fail(os_error_text_from_errno(error)); }

int as_fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Opens one name directly below `dir` without following a link at it. openat2
// also refuses to leave `dir` by any other route; where the kernel or a
// sandbox lacks it, openat with O_NOFOLLOW does the same for a single name.
int open_below(int dir, const char* name, int flags, mode_t mode = 0) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == EINTR) continue;
        if (errno != ENOSYS && errno != EPERM) return -1;
        break;  // not there, or filtered: openat answers instead
    }
#endif
    for (;;) {
        const int fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

std::optional<struct stat> stat_below(int dir, const char* name) {
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return info;
}

EntryKind kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Other;
}

using DirStream = Handle<DIR, &::closedir>;

}  // namespace

void DirHandle::close() noexcept {
    if (m_handle == no_handle) return;
    ::close(as_fd(m_handle));
    m_handle = no_handle;
}

Result<DirHandle> DirHandle::open(const fs::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno_failure(errno);
    return DirHandle(fd, path, fs::path(), path);
}

Result<DirHandle> DirHandle::make_directories(const fs::path& relative) const {
    const auto steps = path_steps(relative);
    const int again = open_below(as_fd(m_handle), ".", O_RDONLY | O_DIRECTORY);
    if (again < 0) return errno_failure(errno);
    DirHandle current(again, m_path, m_relative, m_resolved);

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const char* name = steps[i].c_str();
        const int parent = as_fd(current.m_handle);
        if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return errno_failure(errno);
        const int fd = open_below(parent, name, O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            current = current.child(fd, steps[i]);
            continue;
        }
        const int error = errno;
        const auto info = stat_below(parent, name);
        if (info && S_ISLNK(info->st_mode)) return fail(link_in_the_way_text(current.m_relative / steps[i]));
        if (info && !S_ISDIR(info->st_mode)) return errno_failure(i + 1 == steps.size() ? EEXIST : ENOTDIR);
        return errno_failure(error);
    }
    return current;
}

Result<std::optional<DirHandle>> DirHandle::open_subdirectory(const fs::path& name) const {
    const int fd = open_below(as_fd(m_handle), name.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) return std::optional<DirHandle>(child(fd, name));
    // A link (ELOOP, or ENOTDIR with O_DIRECTORY), something else than a
    // directory, or a name that went away: nothing to walk into.
    if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return std::optional<DirHandle>();
    return errno_failure(errno);
}

Result<OutputFile> DirHandle::create_file(const fs::path& name) const {
    const int dir = as_fd(m_handle);
    for (int attempt = 0; attempt < link_replacement_attempts; ++attempt) {
        const int fd = open_below(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) return OutputFile::adopt(fd);
        if (errno != ELOOP) return errno_failure(errno);
        // A link in the file's place: it goes, and the real file is made.
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno_failure(errno);
    }
    return fail(link_in_the_way_text(m_relative / name));
}

Result<InputFile> DirHandle::open_file(const fs::path& name) const {
    // O_NONBLOCK: a FIFO in the file's place must not hold the open; it has
    // no effect on reads of a regular file.
    const int fd = open_below(as_fd(m_handle), name.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) return fail(link_in_the_way_text(m_relative / name));
    if (fd < 0) return errno_failure(errno);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (error != 0) {
        ::close(fd);
        return errno_failure(error);
    }
    return InputFile::adopt(fd);
}

Status DirHandle::move_file(const fs::path& name, const DirHandle& to, const fs::path& to_name) const {
    if (::renameat(as_fd(m_handle), name.c_str(), as_fd(to.m_handle), to_name.c_str()) != 0) return errno_failure(errno);
    return Ok{};
}

Result<std::vector<DirEntry>> DirHandle::list() const {
    // A descriptor of its own: readdir moves the position of the one it reads.
    const int fd = open_below(as_fd(m_handle), ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno_failure(errno);
    DirStream stream(::fdopendir(fd));
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return errno_failure(error);
    }
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        // A listing that breaks off part-way is no shorter directory: the
        // install guard and the clean-up would judge by half of it.
        if (!entry) return errno == 0 ? Result<std::vector<DirEntry>>(std::move(entries)) : errno_failure(errno);
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const auto info = stat_below(::dirfd(stream.get()), entry->d_name);
        if (!info && errno == ENOENT) continue;  // gone meanwhile
        if (!info) return errno_failure(errno);
        entries.push_back({entry->d_name, kind_of(info->st_mode)});
    }
}

Status DirHandle::remove_file(const fs::path& name) const {
    if (::unlinkat(as_fd(m_handle), name.c_str(), 0) == 0 || errno == ENOENT) return Ok{};
    if (errno == EISDIR) return Ok{};
    return errno_failure(errno);
}

bool DirHandle::remove_empty_directory(const fs::path& name) const {
    // AT_REMOVEDIR refuses a link (ENOTDIR) and a directory with anything in it.
    return ::unlinkat(as_fd(m_handle), name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace orlix::platform
