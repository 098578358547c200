#include "platform/dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace orlix::platform {
namespace {

int open_lock_file(const std::filesystem::path& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// A run that finishes deletes the staging directory with the lock file while it
// still holds the lock. Whoever locked that file in the meantime holds a lock
// on a name that no longer exists, and must start again on the current file.
bool still_names_locked_file(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

Result<std::optional<DirLock>> DirLock::try_acquire(const std::filesystem::path& lock_file) {
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int fd = open_lock_file(lock_file);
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
        if (still_names_locked_file(fd, lock_file)) return std::optional<DirLock>(std::move(lock));
    }
    // The file kept vanishing under us: another run is busy finishing.
    return std::optional<DirLock>();
}

DirLock::DirLock(DirLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = no_handle; }

DirLock& DirLock::operator=(DirLock&& other) noexcept {
    if (this != &other) {
        release();
        m_handle = other.m_handle;
        other.m_handle = no_handle;
    }
    return *this;
}

DirLock::~DirLock() { release(); }

void DirLock::release() noexcept {
    if (m_handle == no_handle) return;
    // Closing the descriptor drops the flock with it.
    ::close(static_cast<int>(m_handle));
    m_handle = no_handle;
}

}  // namespace orlix::platform
