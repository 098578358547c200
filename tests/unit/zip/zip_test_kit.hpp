#pragma once
// Shared by the ZIP reader's and writer's tests: fixture paths, reading an entry
// whole (test archives are small), a writer for crafted archives that no tool
// makes, and file contents that are the same on every host.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_dir.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip::test {

inline std::filesystem::path zip_fixture(const std::string& name) {
    return std::filesystem::path(ORLIX_FIXTURES_DIR) / "zip" / name;
}

inline Result<std::string> read_whole(ZipArchive& archive, std::size_t index) {
    std::string data;
    auto read = archive.read_entry(index, [&](std::span<const std::uint8_t> piece) -> Status {
        data.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
    });
    if (!read) return read.failure();
    return data;
}

// Bytes no compressor can shrink (xorshift), the same on every host.
inline std::string noise(std::size_t size, std::uint64_t seed) {
    std::string out(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Text that deflate shrinks well but not trivially.
inline std::string text(std::size_t size, std::uint64_t seed) {
    static const char* const words[] = {"vertex ", "normal ", "door ", "light ", "{ ", "} ", "= ", ";\n", "spawn ", "0.25 "};
    const std::string random = noise(size, seed);
    std::string out;
    for (std::size_t i = 0; out.size() < size; ++i) out += words[static_cast<unsigned char>(random[i]) % 10];
    out.resize(size);
    return out;
}

inline std::uint32_t crc_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string raw_deflate(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One entry as it will be written; every field can be made to lie.
struct CraftedEntry {
    std::string name;
    std::string data;  // the bytes after the local header, as written
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::int64_t offset_override = -1;  // central directory's local header offset, when >= 0
    std::string central_extra{};        // extra fields of the central header

    static CraftedEntry stored(std::string name, std::string data) {
        CraftedEntry e{.name = std::move(name), .data = data};
        e.crc = crc_of(data);
        e.compressed_size = e.uncompressed_size = data.size();
        return e;
    }

    static CraftedEntry deflated(std::string name, std::string_view data) {
        CraftedEntry e{.name = std::move(name), .data = raw_deflate(data), .method = 8};
        e.crc = crc_of(data);
        e.compressed_size = e.data.size();
        e.uncompressed_size = data.size();
        return e;
    }
};

class ArchiveWriter {
public:
    void put16(std::string& out, std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    void put32(std::string& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    }
    void put64(std::string& out, std::uint64_t v) {
        put32(out, static_cast<std::uint32_t>(v));
        put32(out, static_cast<std::uint32_t>(v >> 32));
    }

    // The archive's bytes; `end_record` lets a test replace the end record's
    // count, size and offset. Returns the central directory's offset in `cd_offset`.
    std::string build(const std::vector<CraftedEntry>& entries, std::uint64_t* cd_offset_out = nullptr) {
        std::string out;
        std::string central;
        for (const auto& e : entries) {
            const std::uint64_t offset = out.size();
            put32(out, 0x04034b50);
            put_shared_fields(out, e);
            put16(out, 0);
            out += e.name;
            out += e.data;

            put32(central, 0x02014b50);
            put16(central, 20);
            put_shared_fields(central, e);
            put16(central, static_cast<std::uint32_t>(e.central_extra.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, static_cast<std::uint32_t>(e.offset_override >= 0 ? e.offset_override : offset));
            central += e.name;
            central += e.central_extra;
        }
        const std::uint64_t cd_offset = out.size();
        if (cd_offset_out) *cd_offset_out = cd_offset;
        out += central;
        end_record(out, entries.size(), central.size(), cd_offset);
        return out;
    }

    void end_record(std::string& out, std::uint64_t count, std::uint64_t size, std::uint64_t offset) {
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint32_t>(count));
        put16(out, static_cast<std::uint32_t>(count));
        put32(out, static_cast<std::uint32_t>(size));
        put32(out, static_cast<std::uint32_t>(offset));
        put16(out, 0);
    }

private:
    // From "version needed" to the name's length: the same in the local and
    // the central header.
    void put_shared_fields(std::string& out, const CraftedEntry& e) {
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);
        put32(out, e.crc);
        put32(out, static_cast<std::uint32_t>(e.compressed_size));
        put32(out, static_cast<std::uint32_t>(e.uncompressed_size));
        put16(out, static_cast<std::uint32_t>(e.name.size()));
    }
};

// The data of `entry` read back from an archive that holds it alone.
inline Result<std::string> read_lone_entry(const CraftedEntry& entry) {
    orlix::test::TempDir dir;
    orlix::test::write_file(dir / "a.zip", ArchiveWriter().build({entry}));
    auto archive = ZipArchive::open(dir / "a.zip");
    if (!archive) return archive.failure();
    return read_whole(*archive, 0);
}

}  // namespace orlix::zip::test
