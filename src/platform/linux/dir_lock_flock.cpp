#include "platform/dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace orlix::platform {
namespace {

// O_NOFOLLOW: a link planted in the lock file's place is never followed.
int open_lock_file(int dir, const char* name) {
    for (;;) {
        const int fd = ::openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// A run that finishes deletes the staging directory with the lock file while it
// still holds the lock. Whoever locked that file in the meantime holds a lock
// on a name that no longer exists, and must start again on the current file.
bool still_names_locked_file(int fd, int dir, const char* name) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

Result<std::optional<DirLock>> DirLock::try_acquire(const std::filesystem::path& lock_file) {
    auto dir = DirHandle::open(lock_file.parent_path());
    if (!dir) return dir.failure();
    return try_acquire(*dir, lock_file.filename());
}

Result<std::optional<DirLock>> DirLock::try_acquire(const DirHandle& dir_handle, const std::filesystem::path& name) {
    const int dir = static_cast<int>(dir_handle.native_handle());
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int fd = open_lock_file(dir, name.c_str());
        if (fd < 0 && errno == ELOOP) {
            // A link in the lock file's place: it goes, and the real file is made.
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return fail(os_error_text_from_errno(errno));
            continue;
        }
        if (fd < 0) return fail(os_error_text_from_errno(errno));
        DirLock lock(fd);
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (errno == EWOULDBLOCK) return std::optional<DirLock>();
            return fail(os_error_text_from_errno(errno));
        }
        if (still_names_locked_file(fd, dir, name.c_str())) return std::optional<DirLock>(std::move(lock));
    }
    // The file kept vanishing under us: another run is busy finishing.
    return std::optional<DirLock>();
}

void DirLock::release() noexcept {
    if (m_handle == no_handle) return;
    // Closing the descriptor drops the flock with it.
    ::close(static_cast<int>(m_handle));
    m_handle = no_handle;
}

}  // namespace orlix::platform
