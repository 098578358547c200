#include "platform/input_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace orlix::platform {

Result<InputFile> InputFile::adopt(std::intptr_t native_file) {
    const int fd = static_cast<int>(native_file);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(os_error_text_from_errno(error));
    }
    return InputFile(native_file, static_cast<std::uint64_t>(info.st_size));
}

InputFile::InputFile(InputFile&& other) noexcept : m_handle(other.m_handle), m_size(other.m_size) {
    other.m_handle = no_handle;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this == &other) return *this;
    if (m_handle != no_handle) ::close(static_cast<int>(m_handle));
    m_handle = other.m_handle;
    m_size = other.m_size;
    other.m_handle = no_handle;
    return *this;
}

InputFile::~InputFile() {
    if (m_handle != no_handle) ::close(static_cast<int>(m_handle));
}

Status InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(static_cast<int>(m_handle), into.data() + done, into.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(os_error_text_from_errno(errno));
        if (got == 0) return fail(input_file_short_text);
        done += static_cast<std::size_t>(got);
    }
    return Ok{};
}

}  // namespace orlix::platform
