#include "zip/zip_archive.hpp"

#include <algorithm>
#include <numeric>

#include "zip/archive_file.hpp"
#include "zip/byte_order.hpp"
#include "zip/central_directory.hpp"
#include "zip/crc32.hpp"
#include "zip/decoder.hpp"
#include "zip/failure_texts.hpp"
#include "zip/record_format.hpp"

namespace orlix::zip {
namespace {

// For each entry, the offset that its local header and data must end before:
// the next entry's local header, or the central directory. This bounds every
// read to the entry's own bytes, whatever its sizes claim.
Result<std::vector<std::uint64_t>> data_limits(const CentralDirectory& directory) {
    // Sorts indices instead of entries, so the limits line up with the directory's own order.
    // Local headers at 0, 300 and 120 with the directory at 500 give limits of 120, 500 and 300.
    const auto& entries = directory.entries;
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].local_header_offset < entries[b].local_header_offset;
    });
    // The last entry in file order has no successor and keeps this default.
    std::vector<std::uint64_t> limits(entries.size(), directory.offset);
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const std::uint64_t here = entries[order[k]].local_header_offset;
        const std::uint64_t next = entries[order[k + 1]].local_header_offset;
        // Entries that share an offset at or past the directory aren't refused here; their limit
        // leaves no room for a local header, so locate_data rejects them when they are read.
        if (here == next && here < directory.offset) return fail(texts::invalid("Overlapping entries"));
        limits[order[k]] = std::min(next, directory.offset);
    }
    return limits;
}

}  // namespace

// limits runs parallel to directory.entries, so one index serves both.
struct ZipArchive::State {
    ArchiveFile file;
    CentralDirectory directory;
    std::vector<std::uint64_t> limits;

    // Checks the entry's local header and returns where its data starts.
    Result<std::uint64_t> locate_data(std::size_t index);
};

Result<std::uint64_t> ZipArchive::State::locate_data(std::size_t index) {
    // The checks that need no file access come first. The decoder check also lets read_entry call
    // the result of find_decoder without testing it again.
    if (index >= directory.entries.size()) return fail(texts::invalid("No entry at that index"));
    const EntryInfo& entry = directory.entries[index];
    if (entry.encrypted) return fail(std::string(texts::password_required));
    if (!find_decoder(entry.method)) return fail(std::string(texts::unsupported_method));

    const std::uint64_t limit = limits[index];
    const std::uint64_t header_offset = entry.local_header_offset;
    // The first comparison keeps the unsigned subtraction in the second from wrapping.
    if (header_offset > limit || limit - header_offset < local_header_size)
        return fail(texts::invalid("Local file header is out of range"));
    std::uint8_t header[local_header_size];
    if (auto read = file.read_at(header_offset, header); !read) return read.failure();
    if (read_u32(header, 0) != local_header_signature) return fail(texts::invalid("Invalid local file header"));
    // Of the flags only bit 0, encryption, must agree. The local sizes and CRC-32 aren't compared;
    // the central directory's values are the ones used.
    if (read_u16(header, 8) != entry.method || (read_u16(header, 6) & 1u) != (entry.flags & 1u))
        return fail(texts::invalid("Local file header does not match the central directory"));

    // The name and extra lengths come from the local header, whose extra field can differ from the
    // central one. A header at 100 with a 5-byte name and 20 extra bytes puts the data at 155.
    const std::uint64_t data_offset = header_offset + local_header_size + read_u16(header, 26) + read_u16(header, 28);
    // Comparing with the room left, not adding the size to the offset, keeps a huge compressed
    // size from wrapping past the check.
    if (data_offset > limit || entry.compressed_size > limit - data_offset)
        return fail(texts::invalid("Entry data is out of range"));
    return data_offset;
}

ZipArchive::ZipArchive(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// These are defaulted here because unique_ptr needs the complete State to destroy it. A moved-from
// archive has no State, so it may only be assigned to or destroyed.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
    auto file = ArchiveFile::open(path);
    if (!file) return file.failure();
    return read_directory(std::move(*file));
}

Result<ZipArchive> ZipArchive::open(std::unique_ptr<std::streambuf> opened) {
    auto file = ArchiveFile::adopt(std::move(opened));
    if (!file) return file.failure();
    return read_directory(std::move(*file));
}

Result<ZipArchive> ZipArchive::read_directory(ArchiveFile file) {
    auto directory = read_central_directory(file);
    if (!directory) return directory.failure();
    // Must run before the directory is moved into State.
    auto limits = data_limits(*directory);
    if (!limits) return limits.failure();
    return ZipArchive(std::make_unique<State>(State{
        .file = std::move(file),
        .directory = std::move(*directory),
        .limits = std::move(*limits),
    }));
}

// The reference stays valid when the archive is moved, since State itself stays in place on the
// heap.
const std::vector<EntryInfo>& ZipArchive::entries() const { return m_state->directory.entries; }

// Reads the local header but no entry data, so success doesn't promise that the data will decode
// or match its CRC-32.
Status ZipArchive::check_readable(std::size_t index) {
    auto located = m_state->locate_data(index);
    if (!located) return located.failure();
    return {};
}

// The sink receives data before the final size and CRC-32 are known, so on failure the caller must
// discard what it already took.
Status ZipArchive::read_entry(std::size_t index, const DataSink& sink) {
    auto data_offset = m_state->locate_data(index);
    if (!data_offset) return data_offset.failure();
    const EntryInfo& entry = m_state->directory.entries[index];

    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    // Stops a stream the moment it passes the declared size, so a lying entry
    // costs no more work than an honest one.
    const DataSink checked = [&](std::span<const std::uint8_t> piece) -> Status {
        // produced never exceeds the declared size, so the subtraction can't wrap. With 10000
        // bytes declared and 8192 produced, a piece over 1808 bytes is refused before the sink
        // sees it.
        if (piece.size() > entry.uncompressed_size - produced)
            return fail(texts::invalid("Entry data is longer than its declared size"));
        produced += piece.size();
        crc = crc32_update(crc, piece);
        return sink(piece);
    };
    CompressedInput input(m_state->file, *data_offset, entry.compressed_size);
    if (auto decoded = find_decoder(entry.method)(entry, input, checked); !decoded) return decoded;
    // Size comes before the checksum, so data that ends early is reported as too short and not as
    // a CRC-32 mismatch.
    if (produced != entry.uncompressed_size) return fail(texts::invalid("Entry data is shorter than its declared size"));
    if (crc != entry.crc32) return fail(std::string(texts::invalid_checksum));
    return {};
}

}  // namespace orlix::zip
