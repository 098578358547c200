/*
 * Writes files through a 64 KiB buffer and reads them whole or up to a limit. OutputFile owns its
 * descriptor from create or adopt until close or destruction; write collects small pieces, and
 * flush hands them to write_all. The readers open a descriptor and pass it to read_and_close,
 * which closes it on success and on failure. Calls interrupted by a signal while opening, reading
 * or writing are repeated.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/os_error.hpp"

namespace orlix::platform {
namespace {

constexpr std::size_t buffer_capacity = 64 * 1024;

Failure last_error() { return fail(os_error_text_from_errno(errno)); }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = ::open(path, flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// write may take fewer bytes than offered, so the loop moves on by what was taken until nothing is
// left.
Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return Ok{};
}

}  // namespace

struct OutputFile::State {
    int fd = -1;
    std::vector<std::uint8_t> buffer;

    // The buffer is emptied even when the write fails, so a later close or the destructor does not
    // send the same bytes again.
    Status flush() {
        if (buffer.empty()) return Ok{};
        auto written = write_all(fd, buffer.data(), buffer.size());
        buffer.clear();
        return written;
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

// A moved-from object has no state and a closed one has descriptor -1; both are left alone. Errors
// are lost here, so a caller that must know whether the data was written calls close first.
OutputFile::~OutputFile() {
    if (!m_state || m_state->fd < 0) return;
    (void)m_state->flush();
    ::close(m_state->fd);
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return last_error();
    return adopt(fd);
}

OutputFile OutputFile::adopt(std::intptr_t native_file) {
    auto state = std::make_unique<State>();
    state->fd = static_cast<int>(native_file);
    state->buffer.reserve(buffer_capacity);
    return OutputFile(std::move(state));
}

Status OutputFile::write(std::span<const std::uint8_t> data) {
    State& state = *m_state;
    // With 60000 bytes buffered, 10000 more would make 70000, above 65536, so the buffer is
    // flushed first and the new bytes start it afresh.
    if (state.buffer.size() + data.size() > buffer_capacity) {
        if (auto flushed = state.flush(); !flushed) return flushed;
    }
    // Large data skips the buffer. Order is kept, because anything buffered before it would have
    // pushed the sum over the capacity and been flushed above.
    if (data.size() >= buffer_capacity) return write_all(state.fd, data.data(), data.size());
    state.buffer.insert(state.buffer.end(), data.begin(), data.end());
    return Ok{};
}

void OutputFile::reserve(std::uint64_t size) {
    if (size == 0 || m_state->fd < 0) return;
    // FALLOC_FL_KEEP_SIZE: the blocks are allocated, the size stays.
    (void)::fallocate(m_state->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

Status OutputFile::close() {
    State& state = *m_state;
    if (state.fd < 0) return Ok{};
    auto flushed = state.flush();
    const int fd = state.fd;
    // Marked closed before the close itself, so a second call or the destructor does nothing even
    // after an error.
    state.fd = -1;
    // The close stands first in the condition so that it runs even after a failed flush. The
    // flush's error, being the earlier one, is then the one returned.
    if (::close(fd) != 0 && flushed) return last_error();
    return flushed;
}

Result<std::unique_ptr<std::filebuf>> open_input_stream(const std::filesystem::path& path) {
    auto file = std::make_unique<std::filebuf>();
    // filebuf::open reports failure without a reason. errno is cleared so that an old value is not
    // taken for the cause, and EIO stands in when none was set.
    errno = 0;
    if (!file->open(path, std::ios::in | std::ios::binary)) {
        return fail(os_error_text(std::error_code(errno ? errno : EIO, std::generic_category())));
    }
    return file;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    return read_file_up_to(path, std::string().max_size());
}

namespace {

// Reads up to `limit` bytes and closes `fd`.
Result<std::string> read_and_close(int fd, std::size_t limit) {
    std::string text;
    char chunk[16 * 1024];
    while (text.size() < limit) {
        // The request shrinks near the end: with a limit of 20000, a full first read of 16384
        // leaves at most 3616 for the next.
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            auto failure = last_error();
            ::close(fd);
            return failure;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace

// A longer file is cut at the limit without an error; read_small_file refuses it instead.
Result<std::string> read_file_up_to(const std::filesystem::path& path, std::size_t limit) {
    const int fd = open_retrying(path.c_str(), O_RDONLY);
    if (fd < 0) return last_error();
    return read_and_close(fd, limit);
}

Result<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return last_error();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        auto failure = last_error();
        ::close(fd);
        return failure;
    }
    // The type is checked on the open descriptor, so the file judged is the file read, even if the
    // path changes meanwhile.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(small_file_not_regular_text);
    }
    // The size may change while it is read: what is read decides.
    auto text = read_and_close(fd, limit == std::string().max_size() ? limit : limit + 1);
    // One byte beyond the limit is enough to tell: with a limit of 10, a 12-byte file yields 11
    // bytes and is refused, while a 10-byte file passes.
    if (text && text->size() > limit) return fail(small_file_too_large_text);
    return text;
}

}  // namespace orlix::platform
