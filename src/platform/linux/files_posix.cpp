#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.hpp"
#include "platform/files_system.hpp"

namespace orlix::platform {
namespace {

Failure last_error() { return fail(os_error_text_from_errno(errno)); }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = ::open(path, flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return last_error();
    return adopt(fd);
}

namespace files_system {

Result<std::size_t> write_some(std::intptr_t file, std::span<const std::uint8_t> data) {
    for (;;) {
        const ssize_t written = ::write(static_cast<int>(file), data.data(), data.size());
        if (written >= 0) return static_cast<std::size_t>(written);
        if (errno != EINTR) return last_error();
    }
}

Result<std::size_t> read_some(std::intptr_t file, std::span<char> into) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(file), into.data(), into.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return last_error();
    }
}

Status close(std::intptr_t file) {
    if (::close(static_cast<int>(file)) != 0) return last_error();
    return Ok{};
}

void reserve(std::intptr_t file, std::uint64_t size) {
    // FALLOC_FL_KEEP_SIZE: the blocks are allocated, the size stays.
    (void)::fallocate(static_cast<int>(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

}  // namespace files_system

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

Result<std::string> read_file_up_to(const std::filesystem::path& path, std::size_t limit) {
    const int fd = open_retrying(path.c_str(), O_RDONLY);
    if (fd < 0) return last_error();
    return files_system::read_and_close(fd, limit);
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
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(small_file_not_regular_text);
    }
    // The size may change while it is read: what is read decides.
    auto text = files_system::read_and_close(fd, limit == std::string().max_size() ? limit : limit + 1);
    if (text && text->size() > limit) return fail(small_file_too_large_text);
    return text;
}

}  // namespace orlix::platform
