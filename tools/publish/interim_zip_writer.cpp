// TEMPORARY stand-in until the deterministic writer is merged: stored entries
// only, no ZIP64. Deleted on merge.
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "base/sha256.hpp"
#include "zip/zip_writer.hpp"

namespace orlix {

// The libsodium state lives in the raw storage of m_state, and the assertion stops the build if
// that storage is too small for it.
Sha256::Sha256() {
    static_assert(sizeof(crypto_hash_sha256_state) <= sizeof(m_state));
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(m_state));
}
void Sha256::update(std::span<const std::uint8_t> data) {
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(m_state), data.data(), data.size());
}
// Finalising ends the use of this state, so a further digest needs a new object, as write_archive
// makes for every entry.
std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(m_state), digest.data());
    return digest;
}
// High half first, in lower case: the byte 0x4F becomes "4f".
std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

}  // namespace orlix

namespace orlix::zip {
namespace {

// ZIP numbers are little-endian whatever the machine: 0x0102 is written as the bytes 02 01.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 comes out as 50 4B 03 04.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

// Writes each entry's local header and data in turn while gathering the central directory in
// memory, then appends that directory and the end record. The returned entries are in archive
// order, with the size, CRC and SHA-256 of the data read.
Result<std::vector<ArchivedEntry>> write_archive(const std::filesystem::path& out, std::vector<ArchiveSource> sources,
                                                 const WriteOptions& options) {
    // Sorting by name makes the entry order independent of the order in which the caller gathered
    // the sources.
    std::sort(sources.begin(), sources.end(), [](const ArchiveSource& a, const ArchiveSource& b) { return a.name < b.name; });
    // The total serves the progress callback alone; the sizes in the archive come from the data
    // read below.
    std::uint64_t total = 0;
    for (const auto& source : sources) {
        if (const auto* path = std::get_if<std::filesystem::path>(&source.content)) total += std::filesystem::file_size(*path);
        else total += std::get<std::string>(source.content).size();
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file) return fail("cannot create the archive");
    std::vector<ArchivedEntry> entries;
    std::string central;
    std::uint64_t offset = 0, done = 0;
    for (const auto& source : sources) {
        // An entry is held in memory whole, because its CRC and size stand in the header before
        // the data.
        std::string data;
        if (const auto* path = std::get_if<std::filesystem::path>(&source.content)) {
            std::ifstream in(*path, std::ios::binary);
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            data = std::get<std::string>(source.content);
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        const auto crc = static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(data.size())));
        Sha256 hash;
        hash.update({bytes, data.size()});
        entries.push_back({source.name, data.size(), crc, hash.finish()});
        std::string local;
        // The local header. Method 0 means stored, so both size fields carry the same number. Time
        // and date are constants, so the archive does not change with the clock or the files'
        // timestamps.
        put32(local, 0x04034b50); put16(local, 20); put16(local, 0x0800); put16(local, 0); put16(local, 0); put16(local, 0x21);
        put32(local, crc); put32(local, static_cast<std::uint32_t>(data.size())); put32(local, static_cast<std::uint32_t>(data.size()));
        put16(local, static_cast<std::uint32_t>(source.name.size())); put16(local, 0);
        local += source.name;
        // The central record repeats the local header's values and must agree with them. It adds
        // the file mode in the upper 16 bits of the attributes, and the position of the local
        // header.
        put32(central, 0x02014b50); put16(central, 0x031E); put16(central, 20); put16(central, 0x0800); put16(central, 0);
        put16(central, 0); put16(central, 0x21); put32(central, crc); put32(central, static_cast<std::uint32_t>(data.size()));
        put32(central, static_cast<std::uint32_t>(data.size())); put16(central, static_cast<std::uint32_t>(source.name.size()));
        put16(central, 0); put16(central, 0); put16(central, 0); put16(central, 0); put32(central, 0100644u << 16);
        put32(central, static_cast<std::uint32_t>(offset));
        central += source.name;
        file << local << data;
        // Moved on only after the central record has taken the old value. A first entry named
        // "a.txt" with 10 bytes of data takes 30 + 5 + 10 bytes, so the second starts at 45.
        offset += local.size() + data.size();
        done += data.size();
        if (options.progress) options.progress(done, total);
    }
    // The end record gives the entry count twice, for this disk and in total, then the directory's
    // size and its start, which is where the last entry's data ended.
    std::string end;
    put32(end, 0x06054b50); put16(end, 0); put16(end, 0); put16(end, static_cast<std::uint32_t>(sources.size()));
    put16(end, static_cast<std::uint32_t>(sources.size())); put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, static_cast<std::uint32_t>(offset)); put16(end, 0);
    file << central << end;
    // Closing flushes what is still buffered, so the test below also sees a write that fails at
    // the very end.
    file.close();
    if (!file) return fail("cannot write the archive");
    return entries;
}

}  // namespace orlix::zip
