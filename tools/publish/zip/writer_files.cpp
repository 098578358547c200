/*
 * Reads archive sources and writes the archive file through std::filebuf, turning stream errors
 * into texts that name the path. Every open and the final resize go through system_form, while
 * messages use display_path. An OutputFile is created, then written and repositioned as often as
 * needed, then finished once, which closes its stream. It keeps its own position and furthest
 * write, so finish knows whether anything lies beyond the final size.
 */
#include "tools/publish/zip/writer_files.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fstream>
#include <system_error>

#include "base/os_error.hpp"
#include "zip/filebuf_read.hpp"

namespace orlix::zip {
namespace {

constexpr std::size_t output_buffer_size = 256 * 1024;

// errno codes are the C library's, on Windows too: the generic category names them.
std::string errno_text(int error_number) {
    // A stream can fail with errno still zero, which would read as success, so EIO stands in.
    return os_error_text(std::error_code(error_number ? error_number : EIO, std::generic_category()));
}


}  // namespace

#ifdef _WIN32
// Windows refuses a path of 260 characters or more (a deep game tree below a
// long user profile) unless it is full and has the extended-length prefix. The
// library's absolute() makes it full; "/" and "." or ".." are resolved here,
// since the prefix makes the system take the path as it stands.
std::filesystem::path system_form(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return path;
    full = full.lexically_normal();
    full.make_preferred();
    const std::wstring& text = full.native();
    // Paths that already have a device or extended prefix must leave here: two of these forms also
    // begin with two backslashes and would be taken for network shares below.
    for (const wchar_t* prefix : {L"\\\\?\\", L"\\??\\", L"\\\\.\\"}) {
        if (text.starts_with(prefix)) return full;
    }
    // C:/games/x has become C:\games\x by now, so it matches and gives \\?\C:\games\x.
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return std::filesystem::path(L"\\\\?\\" + text);
    // A share loses its two leading backslashes: \\server\share\x becomes \\?\UNC\server\share\x.
    if (text.starts_with(L"\\\\")) return std::filesystem::path(L"\\\\?\\UNC\\" + text.substr(2));
    return full;
}
#else
std::filesystem::path system_form(const std::filesystem::path& path) { return path; }
#endif

std::string display_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // u8string() holds char8_t in C++20, which does not convert to std::string, so the bytes are
    // copied over one by one.
    return std::string(text.begin(), text.end());
}

Result<SourceInput> SourceInput::open(const std::variant<std::filesystem::path, std::string>& content) {
    SourceInput input;
    if (const auto* bytes = std::get_if<std::string>(&content)) {
        // Only a view of the caller's string is kept, so content must stay alive and unchanged
        // until the last read.
        input.m_bytes = *bytes;
        input.m_label = "(bytes in memory)";
        return input;
    }
    const auto& path = std::get<std::filesystem::path>(content);
    input.m_label = display_path(path);
    input.m_file = std::make_unique<std::filebuf>();
    // Unbuffered: every read is a whole block.
    input.m_file->pubsetbuf(nullptr, 0);
    errno = 0;
    if (!input.m_file->open(system_form(path), std::ios::in | std::ios::binary)) {
        return fail(input.m_label + ": " + errno_text(errno));
    }
    return input;
}

Result<std::size_t> SourceInput::read(std::span<std::uint8_t> into) {
    // A null m_file marks a source in memory. Its view shrinks with each read, so once it is used
    // up the answer is 0.
    if (!m_file) {
        const std::size_t length = std::min(into.size(), m_bytes.size());
        std::copy_n(m_bytes.begin(), length, into.begin());
        m_bytes.remove_prefix(length);
        return length;
    }
    const FilebufRead read = read_into(*m_file, into);
    if (read.error != 0) return fail(m_label + ": " + errno_text(read.error));
    return read.bytes;
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    auto file = std::make_unique<std::filebuf>();
    auto buffer = std::make_unique<char[]>(output_buffer_size);
    // Given before open, because a library may ignore a buffer set on an open file.
    file->pubsetbuf(buffer.get(), output_buffer_size);
    errno = 0;
    if (!file->open(system_form(path), std::ios::out | std::ios::binary | std::ios::trunc)) {
        return fail(display_path(path) + ": " + errno_text(errno));
    }
    return OutputFile(std::move(file), std::move(buffer), path);
}

Failure OutputFile::failure(int error_number) const { return fail(display_path(m_path) + ": " + errno_text(error_number)); }

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    errno = 0;
    std::streamsize put = 0;
    try {
        put = m_file->sputn(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    } catch (const std::exception&) {
        // A count of -1 matches no size, so an exception becomes an ordinary failure.
        put = -1;
    }
    if (put != static_cast<std::streamsize>(bytes.size())) return failure(errno);
    m_position += bytes.size();
    m_high_water = std::max(m_high_water, m_position);
    return {};
}

Status OutputFile::seek(std::uint64_t offset) {
    errno = 0;
    const auto at = m_file->pubseekpos(std::streampos(static_cast<std::streamoff>(offset)), std::ios::out);
    if (at == std::streampos(std::streamoff(-1))) return failure(errno);
    // m_high_water stays as it is, since the bytes beyond offset are still in the file.
    m_position = offset;
    return {};
}

Status OutputFile::finish(std::uint64_t size) {
    errno = 0;
    if (m_file->pubsync() != 0) return failure(errno);
    errno = 0;
    // Closed before the resize, so that no buffered write can follow the cut.
    if (!m_file->close()) return failure(errno);
    // If writes reached 5000 and the archive ends at 4200, the last 800 bytes are cut off;
    // otherwise the length is left alone.
    if (m_high_water > size) {
        std::error_code error;
        std::filesystem::resize_file(system_form(m_path), size, error);
        if (error) return fail(display_path(m_path) + ": " + os_error_text(error));
    }
    return {};
}

}  // namespace orlix::zip
