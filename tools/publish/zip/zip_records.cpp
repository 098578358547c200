#include "tools/publish/zip/zip_records.hpp"

#include "zip/record_format.hpp"

namespace orlix::zip {
namespace {

// 4.5 (ZIP64) on host 0 (MS-DOS), so the external attributes are MS-DOS ones.
constexpr std::uint16_t version_made_by = 45;
constexpr std::uint16_t version_needed = 20;
constexpr std::uint16_t version_needed_zip64 = 45;
// 1980-01-01 00:00, the first moment MS-DOS time can hold.
constexpr std::uint16_t dos_time = 0;
constexpr std::uint16_t dos_date = (0 << 9) | (1 << 5) | 1;
constexpr std::uint32_t attributes_file = 0;
constexpr std::uint32_t attributes_directory = 0x10;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

void put_name(std::vector<std::uint8_t>& out, const std::string& name) { out.insert(out.end(), name.begin(), name.end()); }

std::uint32_t field32(std::uint64_t value, const Zip64Limits& limits) {
    return value >= limits.size ? saturated32 : static_cast<std::uint32_t>(value);
}

// The local header's ZIP64 field must hold both sizes; it is there when the
// uncompressed size needs it (the compressed size never exceeds it: data that
// does not shrink is stored).
bool local_needs_zip64(const WrittenEntry& entry, const Zip64Limits& limits) {
    return entry.uncompressed_size >= limits.size;
}

bool needs_zip64(const WrittenEntry& entry, const Zip64Limits& limits) {
    return local_needs_zip64(entry, limits) || entry.compressed_size >= limits.size ||
           entry.local_header_offset >= limits.size;
}

// The fields the local and the central header share, from the version needed
// to extract through the CRC-32.
void put_shared_fields(std::vector<std::uint8_t>& out, const WrittenEntry& entry, const Zip64Limits& limits) {
    put16(out, needs_zip64(entry, limits) ? version_needed_zip64 : version_needed);
    put16(out, flag_utf8_names);
    put16(out, entry.method);
    put16(out, dos_time);
    put16(out, dos_date);
    put32(out, entry.crc32);
}

}  // namespace

std::vector<std::uint8_t> local_header(const WrittenEntry& entry, const Zip64Limits& limits) {
    const bool zip64 = local_needs_zip64(entry, limits);
    std::vector<std::uint8_t> out;
    out.reserve(local_header_size + entry.name.size() + 20);
    put32(out, local_header_signature);
    put_shared_fields(out, entry, limits);
    put32(out, zip64 ? saturated32 : static_cast<std::uint32_t>(entry.compressed_size));
    put32(out, zip64 ? saturated32 : static_cast<std::uint32_t>(entry.uncompressed_size));
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, zip64 ? 20 : 0);
    put_name(out, entry.name);
    if (zip64) {
        put16(out, zip64_extra_id);
        put16(out, 16);
        put64(out, entry.uncompressed_size);
        put64(out, entry.compressed_size);
    }
    return out;
}

void append_central_header(std::vector<std::uint8_t>& out, const WrittenEntry& entry, const Zip64Limits& limits) {
    // The ZIP64 field holds exactly the values whose 32-bit fields are
    // saturated, in the order the format fixes.
    std::vector<std::uint8_t> extra;
    const auto extend = [&](std::uint64_t value) {
        if (value >= limits.size) put64(extra, value);
    };
    extend(entry.uncompressed_size);
    extend(entry.compressed_size);
    extend(entry.local_header_offset);
    std::vector<std::uint8_t> field;
    if (!extra.empty()) {
        put16(field, zip64_extra_id);
        put16(field, static_cast<std::uint32_t>(extra.size()));
        field.insert(field.end(), extra.begin(), extra.end());
    }

    put32(out, central_header_signature);
    put16(out, version_made_by);
    put_shared_fields(out, entry, limits);
    put32(out, field32(entry.compressed_size, limits));
    put32(out, field32(entry.uncompressed_size, limits));
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, static_cast<std::uint32_t>(field.size()));
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number start
    put16(out, 0);  // internal attributes
    put32(out, entry.directory ? attributes_directory : attributes_file);
    put32(out, field32(entry.local_header_offset, limits));
    put_name(out, entry.name);
    out.insert(out.end(), field.begin(), field.end());
}

std::vector<std::uint8_t> end_records(std::uint64_t entry_count, std::uint64_t directory_offset,
                                      std::uint64_t directory_size, const Zip64Limits& limits) {
    const bool count_too_large = entry_count >= limits.entries;
    const bool zip64 = count_too_large || directory_offset >= limits.size || directory_size >= limits.size;
    std::vector<std::uint8_t> out;
    if (zip64) {
        const std::uint64_t record_offset = directory_offset + directory_size;
        put32(out, zip64_end_signature);
        put64(out, 44);  // the record's size after this field
        put16(out, version_made_by);
        put16(out, version_needed_zip64);
        put32(out, 0);  // this disk
        put32(out, 0);  // the disk where the central directory starts
        put64(out, entry_count);
        put64(out, entry_count);
        put64(out, directory_size);
        put64(out, directory_offset);

        put32(out, zip64_locator_signature);
        put32(out, 0);  // the disk holding the ZIP64 end record
        put64(out, record_offset);
        put32(out, 1);  // disks in all
    }
    const std::uint32_t count16 = count_too_large ? saturated16 : static_cast<std::uint32_t>(entry_count);
    put32(out, end_signature);
    put16(out, 0);
    put16(out, 0);
    put16(out, count16);
    put16(out, count16);
    put32(out, field32(directory_size, limits));
    put32(out, field32(directory_offset, limits));
    put16(out, 0);  // comment length
    return out;
}

}  // namespace orlix::zip
