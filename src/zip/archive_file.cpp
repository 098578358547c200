/*
 * Reads byte ranges at given offsets from an archive behind a stream buffer. open passes its file
 * to adopt, which takes the size by seeking to the end; read_at checks requests against that size
 * and tracks the position, so reads in sequence skip the seek.
 */
#include "zip/archive_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include "base/os_error.hpp"
#include "zip/failure_texts.hpp"
#include "zip/filebuf_read.hpp"

namespace orlix::zip {
namespace {

// errno values, with the C library's messages on Windows as well.
std::string errno_text(int code) { return os_error_text(std::error_code(code, std::generic_category())); }

Failure io_failure(int code) { return fail("i/o error: " + errno_text(code)); }

}  // namespace

Result<ArchiveFile> ArchiveFile::open(const std::filesystem::path& path) {
    auto file = std::make_unique<std::filebuf>();
    // Unbuffered: reads of a buffer's size or more go straight to the system,
    // and the central directory is read in large blocks anyway.
    file->pubsetbuf(nullptr, 0);
    errno = 0;
    // The stream buffer reports only failure, so the reason comes from errno, cleared beforehand
    // against stale values; EIO stands in when none was set.
    if (!file->open(path, std::ios::in | std::ios::binary)) return fail(errno_text(errno ? errno : EIO));
    return adopt(std::move(file));
}

Result<ArchiveFile> ArchiveFile::adopt(std::unique_ptr<std::streambuf> file) {
    errno = 0;
    const auto end = file->pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(std::streamoff(-1))) return io_failure(errno ? errno : EIO);
    return ArchiveFile(std::move(file), static_cast<std::uint64_t>(std::streamoff(end)));
}

Status ArchiveFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
    // Subtracting avoids the overflow offset + size could have: with 100 bytes, 20 at offset 90
    // fail as 20 > 10.
    if (offset > m_size || into.size() > m_size - offset) return fail(texts::invalid("Unexpected end of archive"));
    if (offset != m_position) {
        errno = 0;
        const auto at = m_file->pubseekpos(std::streampos(static_cast<std::streamoff>(offset)), std::ios::in);
        if (at == std::streampos(std::streamoff(-1))) return io_failure(errno ? errno : EIO);
        m_position = offset;
    }
    const FilebufRead read = read_into(*m_file, into);
    if (read.bytes < into.size()) {
        // The real position is now uncertain; this value matches no ordinary offset, so the next
        // read seeks.
        m_position = UINT64_MAX;
        if (read.error != 0) return io_failure(read.error);
        return fail(texts::invalid("Unexpected end of archive"));
    }
    m_position += read.bytes;
    return {};
}

}  // namespace orlix::zip
