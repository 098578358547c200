/*
 * Finds an archive's central directory from the end of the file and turns its headers into
 * entries. The tail is searched for the end record, and a ZIP64 locator just before it redirects
 * to the 64-bit record. The declared place is then checked against the space before that record,
 * and the headers are parsed in sequence by a reader bounded to the declared size. The first
 * failure ends the read without a partial list. Local headers are not consulted here.
 */
#include "zip/central_directory.hpp"

#include <algorithm>
#include <optional>

#include "zip/byte_order.hpp"
#include "zip/crc32.hpp"
#include "zip/entry_name.hpp"
#include "zip/failure_texts.hpp"
#include "zip/record_format.hpp"

namespace orlix::zip {
namespace {

// The comment's length is a 16-bit field, which limits how far from the end of the file the end
// record can start.
constexpr std::size_t max_comment_size = 0xFFFF;
constexpr std::uint16_t flag_encrypted = 1u << 0;
constexpr std::uint16_t flag_strong_encryption = 1u << 6;
constexpr std::uint16_t unicode_path_extra_id = 0x7075;

// Count, size and offset are as the archive declares them, unchecked until read_central_directory
// compares them with `end`, which comes from where a record was found.
struct DirectoryLocation {
    std::uint64_t entry_count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // the first byte after the space the directory may occupy
};

// Reads the file front to back through one buffer that grows only to the size
// of the largest single record (a central header with its three 16-bit-sized
// fields), never to a size the archive declares.
class SequentialReader {
public:
    SequentialReader(ArchiveFile& file, std::uint64_t offset, std::uint64_t length)
        : m_file(file), m_offset(offset), m_remaining(length) {}

    std::uint64_t remaining() const { return m_remaining; }

    // The returned span points into the shared buffer, so the next take invalidates it; callers
    // must copy what they need first. The position moves only after a successful read.
    Result<std::span<const std::uint8_t>> take(std::size_t length) {
        if (length > m_remaining) return fail(texts::invalid("Central directory is truncated"));
        m_buffer.resize(length);
        if (auto read = m_file.read_at(m_offset, m_buffer); !read) return read.failure();
        m_offset += length;
        m_remaining -= length;
        return std::span<const std::uint8_t>(m_buffer);
    }

    // Moves on without reading, so skipped bytes cost no memory, but they must still lie within
    // the directory.
    Status skip(std::size_t length) {
        if (length > m_remaining) return fail(texts::invalid("Central directory is truncated"));
        m_offset += length;
        m_remaining -= length;
        return {};
    }

private:
    ArchiveFile& m_file;
    std::uint64_t m_offset;
    std::uint64_t m_remaining;
    std::vector<std::uint8_t> m_buffer;
};

// The end record nearest the end of the file whose comment reaches exactly to
// the end; failing that, one whose comment at least fits (trailing bytes after
// the comment). A comment may itself contain the record's signature.
std::optional<std::size_t> find_end_record(std::span<const std::uint8_t> tail) {
    // Also keeps the subtraction below from wrapping.
    if (tail.size() < end_record_size) return std::nullopt;
    std::optional<std::size_t> fitting;
    // Starts one above the last possible place because the test decrements before the body runs:
    // for a 30-byte tail and a 22-byte record, `at` starts at 9 and the body sees 8 down to 0.
    for (std::size_t at = tail.size() - end_record_size + 1; at-- > 0;) {
        if (read_u32(tail, at) != end_signature) continue;
        const std::size_t end = at + end_record_size + read_u16(tail, at + 20);
        if (end == tail.size()) return at;
        if (end < tail.size() && !fitting) fitting = at;
    }
    return fitting;
}

Result<DirectoryLocation> read_zip64_location(ArchiveFile& file, std::uint64_t locator_offset) {
    std::uint8_t locator[zip64_locator_size];
    if (auto read = file.read_at(locator_offset, locator); !read) return read.failure();
    const std::uint64_t record_offset = read_u64(locator, 8);
    // The record must fit wholly before its locator. Testing the order first keeps the unsigned
    // subtraction from wrapping.
    if (record_offset > locator_offset || locator_offset - record_offset < zip64_end_record_size)
        return fail(texts::invalid("Invalid ZIP64 end of central directory locator"));

    std::uint8_t record[zip64_end_record_size];
    if (auto read = file.read_at(record_offset, record); !read) return read.failure();
    if (read_u32(record, 0) != zip64_end_signature)
        return fail(texts::invalid("Invalid ZIP64 end of central directory record"));
    return DirectoryLocation{
        .entry_count = read_u64(record, 32),
        .size = read_u64(record, 40),
        .offset = read_u64(record, 48),
        .end = record_offset,
    };
}

Result<DirectoryLocation> locate_directory(ArchiveFile& file) {
    // A file shorter than the longest possible tail is read whole. An empty one yields an empty
    // tail, in which no end record is found.
    const std::uint64_t tail_size = std::min<std::uint64_t>(file.size(), end_record_size + max_comment_size);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    const std::uint64_t tail_offset = file.size() - tail_size;
    if (auto read = file.read_at(tail_offset, tail); !read) return read.failure();

    const auto found = find_end_record(tail);
    if (!found) return fail(texts::invalid("Could not find central directory end"));
    const std::span<const std::uint8_t> record = std::span<const std::uint8_t>(tail).subspan(*found);
    const std::uint64_t record_offset = tail_offset + *found;

    // The locator, when present, sits directly before the end record. Its signature alone decides:
    // the 64-bit values are then used even if the short fields are not saturated, and a bad ZIP64
    // record is an error, not a reason to fall back.
    if (record_offset >= zip64_locator_size) {
        const std::uint64_t locator_offset = record_offset - zip64_locator_size;
        std::uint8_t signature[4];
        if (auto read = file.read_at(locator_offset, signature); !read) return read.failure();
        if (read_u32(signature, 0) == zip64_locator_signature) return read_zip64_location(file, locator_offset);
    }
    return DirectoryLocation{
        .entry_count = read_u16(record, 10),
        .size = read_u32(record, 12),
        .offset = read_u32(record, 16),
        .end = record_offset,
    };
}

// Replaces the saturated 32-bit fields with their 64-bit values, in the order
// the format fixes: uncompressed size, compressed size, local header offset.
Status apply_zip64_extra(std::span<const std::uint8_t> data, EntryInfo& entry, std::uint32_t raw_uncompressed,
                         std::uint32_t raw_compressed, std::uint32_t raw_offset) {
    // Only saturated fields have a value here, so positions are not fixed. If the compressed size
    // and the offset are saturated but the uncompressed size is not, they come from bytes 0 to 7
    // and 8 to 15. The raw header values decide this, so an earlier replacement cannot change the
    // choice.
    std::size_t at = 0;
    const auto take = [&](std::uint64_t& field) -> Status {
        if (at + 8 > data.size()) return fail(texts::invalid("ZIP64 extra field is too short"));
        field = read_u64(data, at);
        at += 8;
        return {};
    };
    if (raw_uncompressed == saturated32)
        if (auto s = take(entry.uncompressed_size); !s) return s;
    if (raw_compressed == saturated32)
        if (auto s = take(entry.compressed_size); !s) return s;
    if (raw_offset == saturated32)
        if (auto s = take(entry.local_header_offset); !s) return s;
    return {};
}

// The Info-ZIP Unicode path field counts only while it still describes the
// name beside it (the CRC of the raw name matches).
std::optional<std::string> unicode_path(std::span<const std::uint8_t> data, std::span<const std::uint8_t> raw_name) {
    // A version byte of 1 and a four-byte CRC come before the name. On no result the caller keeps
    // the name it already decoded.
    if (data.size() < 5 || data[0] != 1) return std::nullopt;
    if (read_u32(data, 1) != crc32_update(0, raw_name)) return std::nullopt;
    return decode_entry_name(data.subspan(5), NameEncoding::Utf8);
}

Result<EntryInfo> parse_central_header(SequentialReader& reader) {
    auto fixed = reader.take(central_header_size);
    if (!fixed) return fixed.failure();
    // This view lasts only until the next take, so every fixed field is copied out before the name
    // and extra data are read.
    const std::span<const std::uint8_t> header = *fixed;
    if (read_u32(header, 0) != central_header_signature) return fail(texts::invalid("Invalid central directory header"));

    EntryInfo entry;
    entry.flags = read_u16(header, 8);
    entry.method = read_u16(header, 10);
    entry.crc32 = read_u32(header, 16);
    const std::uint32_t raw_compressed = read_u32(header, 20);
    const std::uint32_t raw_uncompressed = read_u32(header, 24);
    const std::uint16_t name_size = read_u16(header, 28);
    const std::uint16_t extra_size = read_u16(header, 30);
    const std::uint16_t comment_size = read_u16(header, 32);
    const std::uint32_t raw_offset = read_u32(header, 42);
    entry.compressed_size = raw_compressed;
    entry.uncompressed_size = raw_uncompressed;
    entry.local_header_offset = raw_offset;
    entry.encrypted = (entry.flags & (flag_encrypted | flag_strong_encryption)) != 0;

    // Name and extra data are taken in one piece, because unicode_path needs both at once and a
    // second take would overwrite the first.
    auto variable = reader.take(std::size_t(name_size) + extra_size);
    if (!variable) return variable.failure();
    const std::span<const std::uint8_t> raw_name = variable->first(name_size);
    const std::span<const std::uint8_t> extra = variable->subspan(name_size);
    const NameEncoding encoding = (entry.flags & flag_utf8_names) ? NameEncoding::Utf8 : NameEncoding::Cp437;
    entry.name = decode_entry_name(raw_name, encoding);

    // Each field has a two-byte id and a two-byte size before its data, so one with 16 data bytes
    // at 0 puts the next at 20. Even an empty field advances by 4, so the loop ends; a remainder
    // under four bytes is ignored.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = read_u16(extra, at);
        const std::size_t size = read_u16(extra, at + 2);
        if (at + 4 + size > extra.size()) break;  // a cut-off trailing field is ignored, as writers pad
        const auto data = extra.subspan(at + 4, size);
        if (id == zip64_extra_id) {
            if (auto s = apply_zip64_extra(data, entry, raw_uncompressed, raw_compressed, raw_offset); !s)
                return s.failure();
        }
        // A name already flagged as UTF-8 is not replaced.
        if (id == unicode_path_extra_id && encoding == NameEncoding::Cp437) {
            if (auto name = unicode_path(data, raw_name)) entry.name = std::move(*name);
        }
        at += 4 + size;
    }
    // Decided after the extra fields, since one of them may have replaced the name. Only the
    // trailing slash counts.
    entry.is_directory = !entry.name.empty() && entry.name.back() == '/';
    // Brings the reader to the next header, which starts right after this comment.
    if (auto s = reader.skip(comment_size); !s) return s.failure();
    return entry;
}

}  // namespace

Result<CentralDirectory> read_central_directory(ArchiveFile& file) {
    auto location = locate_directory(file);
    if (!location) return location.failure();
    // Testing the offset first keeps end - offset from wrapping, and no sum of two declared values
    // is formed.
    if (location->offset > location->end || location->size > location->end - location->offset)
        return fail(texts::invalid("Invalid central directory size or offset"));
    // Every header takes at least its fixed part, so a count that cannot fit
    // is a lie; checking it first keeps the vector within the real directory.
    if (location->entry_count > location->size / central_header_size)
        return fail(texts::invalid("Invalid central directory size or offset"));

    CentralDirectory directory;
    directory.offset = location->offset;
    // Reserves for at most 4096 entries up front; beyond that the vector grows only as headers are
    // actually parsed.
    directory.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(location->entry_count, 4096)));
    SequentialReader reader(file, location->offset, location->size);
    // The declared count ends the loop; directory bytes left after the last counted header are not
    // examined.
    for (std::uint64_t i = 0; i < location->entry_count; ++i) {
        auto entry = parse_central_header(reader);
        if (!entry) return entry.failure();
        directory.entries.push_back(std::move(*entry));
    }
    return directory;
}

}  // namespace orlix::zip
