#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "platform/file_replace.hpp"
#include "platform/linux/file_descriptor.hpp"
#include "platform/pending_file.hpp"

namespace orlix::platform {
namespace {

Failure os_failure(int error) { return fail(os_error_text_from_errno(error)); }

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return os_failure(errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return Ok{};
}

// Makes the rename itself durable.
void sync_directory(const std::filesystem::path& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

PendingFile::~PendingFile() {
    if (!m_kept) ::unlink(m_path.c_str());
}

Status replace_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    struct stat existing{};
    if (::stat(target.c_str(), &existing) != 0) return os_failure(errno);
    // Keeps the permission bits and drops the file type: 0100755 becomes 0755. A missing target
    // has already ended the call with an error.
    const mode_t mode = existing.st_mode & 07777;

    PendingFile pending(target);
    // The file starts as 0600, so nobody else can open it while it is being filled.
    FileDescriptor fd(::open(pending.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return os_failure(errno);
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    // The umask may have narrowed the mode given to open: set it exactly.
    if (::fchmod(fd.get(), mode) != 0) return os_failure(errno);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd.get()) != 0) return os_failure(errno);
    if (fd.close() != 0) return os_failure(errno);
    if (::rename(pending.path().c_str(), target.c_str()) != 0) return os_failure(errno);
    pending.keep();
    sync_directory(target.parent_path());
    return Ok{};
}

bool can_replace_file(const std::filesystem::path& target) {
    // A bare name such as "settings" has an empty parent path, so the current directory is
    // checked.
    const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The effective user's rights, as the rename will be checked against them.
    return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace orlix::platform
