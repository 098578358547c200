/*
 * Creates or moves files without overwriting an existing name, and answers a few questions about
 * the process and its host. A taken name comes back as Created::AlreadyExists, apart from real
 * failures. The kernel checks and claims the name in one step, so two processes racing for it
 * cannot both win.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/exclusive_file.hpp"
#include "platform/linux/file_descriptor.hpp"
#include "platform/os_error_text.hpp"

namespace orlix::platform {
namespace {

// Reads errno, so it must run before a clean-up call such as unlink can change it.
Failure last_failure() { return fail(to_text(last_os_error())); }

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_failure();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return Ok{};
}

}  // namespace

Result<Created> create_file_exclusively(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (errno == EEXIST) return Created::AlreadyExists;
        return last_failure();
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
        ::unlink(path.c_str());
        return written.failure();
    }
    // release() comes first so that the destructor does not close the same number again. A failed
    // close can report a late write error, so the file is removed then too.
    if (::close(fd.release()) != 0) {
        const Failure failure = last_failure();
        ::unlink(path.c_str());
        return failure;
    }
    return Created::Yes;
}

// link() fails with EEXIST whatever the other name is, and works on every
// local file system, where renameat2's RENAME_NOREPLACE does not.
Result<Created> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return Created::AlreadyExists;
        return last_failure();
    }
    (void)::unlink(from.c_str());
    // The new name exists by now, so a source that could not be unlinked does not turn the move
    // into a failure.
    return Created::Yes;
}

Status flush_file_to_disk(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return last_failure();
    if (::fsync(fd.get()) != 0) return last_failure();
    return Ok{};
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::string host_name() {
    // The last byte is zero and kept out of the call, so the name is always terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace orlix::platform
