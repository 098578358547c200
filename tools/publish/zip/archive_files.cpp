/*
 * Adapts files and in-memory strings to the ZIP writer's byte interfaces and starts an archive run
 * from them. write_archive turns each named source into an entry, with a null byte source for a
 * directory, then creates the output and hands both to the writer. A source keeps just a path or a
 * string, and each open gives a new reader that starts at the first byte. The sink tracks its
 * position and the furthest byte written, so that finish, the last call on it, can cut off what a
 * shorter rewrite left behind.
 */
#include "tools/publish/zip/archive_files.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/os_error.hpp"
#include "base/utf8_path.hpp"
#include "platform/files.hpp"
#include "platform/system_path.hpp"
#include "zip/filebuf_read.hpp"

namespace orlix::zip {
namespace {

constexpr std::size_t output_buffer_size = 256 * 1024;

// errno codes are the C library's, on Windows too: the generic category names them.
std::string errno_text(int error_number) {
    // Zero becomes EIO, since a stream can fail without setting errno and a zero code would read
    // as success.
    return os_error_text(std::error_code(error_number ? error_number : EIO, std::generic_category()));
}

// A path as UTF-8 for failure texts.
class FileReader final : public ByteReader {
public:
    FileReader(std::unique_ptr<std::filebuf> file, std::string label) : m_file(std::move(file)), m_label(std::move(label)) {}

    Result<std::size_t> read(std::span<std::uint8_t> into) override {
        const FilebufRead read = read_into(*m_file, into);
        // Only a nonzero error fails the call. A short count is returned as it is and tells the
        // caller that the bytes ended.
        if (read.error != 0) return fail(m_label + ": " + errno_text(read.error));
        return read.bytes;
    }

private:
    std::unique_ptr<std::filebuf> m_file;
    std::string m_label;
};

class FileSource final : public ByteSource {
public:
    // The label is built from m_path because the parameter has already been moved from; this
    // relies on m_path being declared before m_label.
    explicit FileSource(std::filesystem::path path) : m_path(std::move(path)), m_label(path_to_utf8_lossy(m_path)) {}

    Result<std::uint64_t> size() const override {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(platform::system_path(m_path), error);
        if (error) return fail(m_label + ": " + os_error_text(error));
        return std::uint64_t{size};
    }

    Result<std::unique_ptr<ByteReader>> open() const override {
        auto file = platform::open_input_stream(m_path);
        if (!file) return fail(m_label + ": " + file.error());
        return std::unique_ptr<ByteReader>(std::make_unique<FileReader>(std::move(*file), m_label));
    }

    std::string label() const override { return m_label; }

private:
    std::filesystem::path m_path;
    std::string m_label;
};

class MemoryReader final : public ByteReader {
public:
    // Holds a view and no copy, so the MemorySource that opened this reader must outlive it.
    explicit MemoryReader(std::string_view bytes) : m_bytes(bytes) {}

    Result<std::size_t> read(std::span<std::uint8_t> into) override {
        // With 5 bytes left and room for 8 this copies 5, and the next call returns 0.
        const std::size_t length = std::min(into.size(), m_bytes.size());
        std::copy_n(m_bytes.begin(), length, into.begin());
        m_bytes.remove_prefix(length);
        return length;
    }

private:
    std::string_view m_bytes;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}

    Result<std::uint64_t> size() const override { return std::uint64_t{m_bytes.size()}; }
    Result<std::unique_ptr<ByteReader>> open() const override {
        return std::unique_ptr<ByteReader>(std::make_unique<MemoryReader>(m_bytes));
    }
    std::string label() const override { return "(bytes in memory)"; }

private:
    std::string m_bytes;
};

// Through a standard stream buffer, which can seek back, as the writer's
// rewritten headers need.
class ArchiveFile final : public ByteSink {
public:
    ArchiveFile(std::unique_ptr<std::filebuf> file, std::unique_ptr<char[]> buffer, std::filesystem::path path)
        : m_file(std::move(file)), m_buffer(std::move(buffer)), m_path(std::move(path)) {}

    std::uint64_t position() const override { return m_position; }

    Status write(std::span<const std::uint8_t> bytes) override {
        // Cleared first so that a failure below does not report an errno left by an earlier call.
        errno = 0;
        std::streamsize put = 0;
        try {
            put = m_file->sputn(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        } catch (const std::exception&) {
            // No byte count equals -1, so a stream that throws fails the check below even for an
            // empty span.
            put = -1;
        }
        if (put != static_cast<std::streamsize>(bytes.size())) return failure(errno);
        m_position += bytes.size();
        // A seek back lowers m_position but not this mark: 1000 bytes written, a seek to 100 and
        // 300 bytes more leave the position at 400 and the mark at 1000.
        m_high_water = std::max(m_high_water, m_position);
        return {};
    }

    Status seek(std::uint64_t offset) override {
        errno = 0;
        const auto at = m_file->pubseekpos(std::streampos(static_cast<std::streamoff>(offset)), std::ios::out);
        if (at == std::streampos(std::streamoff(-1))) return failure(errno);
        m_position = offset;
        return {};
    }

    Status finish(std::uint64_t size) override {
        errno = 0;
        // Sync and close come before the resize, so no buffered bytes can land beyond the cut
        // afterwards.
        if (m_file->pubsync() != 0) return failure(errno);
        errno = 0;
        if (!m_file->close()) return failure(errno);
        // With the mark at 1000, finish(400) cuts the file to 400 bytes. A size above the mark
        // does not lengthen the file.
        if (m_high_water > size) {
            std::error_code error;
            std::filesystem::resize_file(platform::system_path(m_path), size, error);
            if (error) return fail(path_to_utf8_lossy(m_path) + ": " + os_error_text(error));
        }
        return {};
    }

private:
    Failure failure(int error_number) const { return fail(path_to_utf8_lossy(m_path) + ": " + errno_text(error_number)); }

    std::unique_ptr<std::filebuf> m_file;
    std::unique_ptr<char[]> m_buffer;
    std::filesystem::path m_path;
    std::uint64_t m_position = 0;
    std::uint64_t m_high_water = 0;  // the furthest any write reached
};

}  // namespace

std::shared_ptr<const ByteSource> file_source(std::filesystem::path path) {
    return std::make_shared<FileSource>(std::move(path));
}

std::shared_ptr<const ByteSource> memory_source(std::string bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}

Result<std::unique_ptr<ByteSink>> create_archive_file(const std::filesystem::path& path) {
    auto file = std::make_unique<std::filebuf>();
    auto buffer = std::make_unique<char[]>(output_buffer_size);
    // Set before open, because a standard library may ignore a buffer given to a file that is
    // already open.
    file->pubsetbuf(buffer.get(), output_buffer_size);
    errno = 0;
    if (!file->open(platform::system_path(path), std::ios::out | std::ios::binary | std::ios::trunc)) {
        return fail(path_to_utf8_lossy(path) + ": " + errno_text(errno));
    }
    return std::unique_ptr<ByteSink>(std::make_unique<ArchiveFile>(std::move(file), std::move(buffer), path));
}

Result<std::vector<ArchivedEntry>> write_archive(const std::filesystem::path& out, std::vector<ArchiveSource> sources,
                                                 const WriteOptions& options) {
    std::vector<EntrySource> entries;
    entries.reserve(sources.size());
    for (ArchiveSource& source : sources) {
        EntrySource entry{std::move(source.name), nullptr};
        // Tests entry.name because source.name has just been moved from. The empty check comes
        // first, as back() is undefined on an empty string.
        const bool directory = !entry.name.empty() && entry.name.back() == '/';
        if (!directory) {
            if (auto* bytes = std::get_if<std::string>(&source.content)) {
                entry.bytes = memory_source(std::move(*bytes));
            } else {
                entry.bytes = file_source(std::move(std::get<std::filesystem::path>(source.content)));
            }
        }
        entries.push_back(std::move(entry));
    }
    auto sink = create_archive_file(out);
    if (!sink) return sink.failure();
    // The first argument is a ByteSink, so this picks the writer's own overload and does not call
    // itself.
    return write_archive(**sink, std::move(entries), options);
}

}  // namespace orlix::zip
