#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/handle.hpp"
#include "platform/linux/file_descriptor.hpp"
#include "platform/os_error_text.hpp"
#include "platform/private_file.hpp"

namespace orlix::platform {
std::optional<OsError> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_NOFOLLOW: a symbolic link planted in a shared directory fails the open
    // instead of redirecting the write. O_NONBLOCK keeps a planted FIFO from
    // blocking the open; it changes nothing for a regular file.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (file.get() < 0) return last_os_error();
    // Only the owner may change the mode, so a file another user placed there
    // first is refused before anything is written into it; an older file of
    // our own is narrowed to 0600.
    if (::fchmod(file.get(), 0600) != 0) return last_os_error();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_os_error();
        written += static_cast<std::size_t>(n);
    }
    if (file.close() != 0) return last_os_error();
    return std::nullopt;
}

}  // namespace orlix::platform
