// libFuzzer target: the publishing tool's ZIP writer and the launcher's ZIP
// reader together, in memory. The input describes a tree (names, and for each
// file its bytes: given, a repeated pattern or noise, up to a few hundred KiB
// so that entries cross the writer's 128 KiB blocks and some end up stored),
// the writer's threads and blocks, and sometimes low ZIP64 limits. The
// archive is written into memory and read back from there. Properties:
// - the writer refuses only a tree with an empty or repeated name, or one
//   whose source changes while it is read, with its texts;
// - otherwise every entry reads back byte-identical, in name order, with the
//   sizes and CRC-32s the writer reported;
// - other thread and block counts give the same archive bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/sha256.hpp"
#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "tools/publish/zip/archive_files.hpp"
#include "tools/publish/zip/zip_writer.hpp"
#include "zip/zip_archive.hpp"

using namespace orlix;
using namespace orlix::zip;
using orlix::fuzz::require;

namespace {

constexpr std::size_t max_entries = 12;
constexpr std::size_t max_generated = 400 * 1024;

// The archive in memory: writes at the position, seeks anywhere written.
class MemorySink final : public ByteSink {
public:
    std::uint64_t position() const override { return m_position; }
    Status write(std::span<const std::uint8_t> bytes) override {
        if (m_bytes.size() < m_position + bytes.size()) m_bytes.resize(m_position + bytes.size());
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
        m_position += bytes.size();
        return {};
    }
    Status seek(std::uint64_t offset) override {
        require(offset <= m_bytes.size(), "the writer seeks only within what it wrote");
        m_position = offset;
        return {};
    }
    Status finish(std::uint64_t size) override {
        require(!m_finished, "the archive is finished once");
        require(size <= m_bytes.size(), "the archive ends within what was written");
        m_bytes.resize(size);
        m_finished = true;
        return {};
    }
    std::string take() { return std::move(m_bytes); }
    bool finished() const { return m_finished; }

private:
    std::string m_bytes;
    std::uint64_t m_position = 0;
    bool m_finished = false;
};

// A source that gives other bytes than its size says: a file that changed.
class ChangingSource final : public ByteSource {
public:
    ChangingSource(std::uint64_t stated, std::string bytes) : m_stated(stated), m_bytes(memory_source(std::move(bytes))) {}
    Result<std::uint64_t> size() const override { return m_stated; }
    Result<std::unique_ptr<ByteReader>> open() const override { return m_bytes->open(); }  // reads m_bytes' own copy
    std::string label() const override { return "changing.bin"; }

private:
    std::uint64_t m_stated;
    std::shared_ptr<const ByteSource> m_bytes;
};

std::string name_component(FuzzedDataProvider& input) {
    static constexpr const char* pieces[] = {"a", "b", "data", "Game.exe", "é", "x y", ".", "..", "~1", "\xF0\x9F\x8E\xAE", ""};
    std::string component;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 3);
    for (std::size_t i = 0; i < count; ++i) component += pieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
    return component;
}

std::string entry_name(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return input.ConsumeRandomLengthString(40);
    std::string name;
    const std::size_t depth = input.ConsumeIntegralInRange<std::size_t>(1, 4);
    for (std::size_t i = 0; i < depth; ++i) name += (i ? "/" : "") + name_component(input);
    return name;
}

std::string entry_bytes(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return input.ConsumeRandomLengthString(2048);
        case 1: {
            const std::string pattern = input.ConsumeRandomLengthString(16);
            const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, max_generated);
            if (pattern.empty()) return std::string(length, '\0');
            std::string bytes;
            bytes.reserve(length);
            while (bytes.size() < length) bytes += pattern;
            bytes.resize(length);
            return bytes;
        }
        default: {
            std::uint64_t state = input.ConsumeIntegral<std::uint64_t>() | 1;
            const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, max_generated);
            std::string bytes(length, '\0');
            for (char& c : bytes) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                c = static_cast<char>(state >> 56);
            }
            return bytes;
        }
    }
}

struct Tree {
    std::vector<EntrySource> entries;
    std::map<std::string, std::string> files;  // name: bytes; directories hold ""
    bool changing = false;
};

Tree tree_of(FuzzedDataProvider& input) {
    Tree tree;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, max_entries);
    for (std::size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
        std::string name = entry_name(input);
        // Names are UTF-8 (the tool refuses others before it writes); the
        // reader shows broken UTF-8 with replacement characters.
        if (!utf8::is_valid(name)) name = "n" + std::to_string(i);
        const bool directory = input.ConsumeIntegralInRange<int>(0, 5) == 0;
        if (directory) {
            name += "/";
            tree.files[name];
            tree.entries.push_back({name, nullptr});
            continue;
        }
        if (name.ends_with("/")) name += "f";  // a file's name never ends as a directory's
        std::string bytes = entry_bytes(input);
        if (input.ConsumeIntegralInRange<int>(0, 30) == 0) {
            // Stated one byte longer or shorter than it reads.
            const std::uint64_t stated = bytes.size() + 1 - (bytes.empty() ? 0 : 2 * input.ConsumeIntegralInRange<int>(0, 1));
            tree.entries.push_back({name, std::make_shared<ChangingSource>(stated, bytes)});
            tree.changing = true;
        } else {
            tree.entries.push_back({name, memory_source(bytes)});
        }
        tree.files[name] = std::move(bytes);
    }
    return tree;
}

bool has_bad_name(const std::vector<EntrySource>& entries) {
    std::set<std::string> seen;
    for (const auto& entry : entries) {
        if (entry.name.empty() || entry.name.size() > 65535 || !seen.insert(entry.name).second) return true;
    }
    return false;
}

std::string read_all(ZipArchive& archive, std::size_t index) {
    std::string bytes;
    const auto read = archive.read_entry(index, [&](std::span<const std::uint8_t> piece) -> Status {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
    });
    require(read.ok(), "every entry the writer wrote reads back");
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    WriteOptions options;
    options.threads = input.ConsumeIntegralInRange<unsigned>(1, 3);
    options.blocks_in_flight = input.ConsumeIntegralInRange<unsigned>(1, 6);
    if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
        options.zip64.size = input.ConsumeIntegralInRange<std::uint64_t>(1, 1 << 20);
        options.zip64.entries = input.ConsumeIntegralInRange<std::uint64_t>(1, 16);
    }
    Tree tree = tree_of(input);
    const bool bad_names = has_bad_name(tree.entries);
    const std::vector<EntrySource> again_entries = tree.entries;

    MemorySink sink;
    const auto written = write_archive(sink, tree.entries, options);
    if (!written) {
        const std::string& why = written.error();
        const bool expected = (bad_names && (why.ends_with(": the name appears twice in the archive") ||
                                             why.ends_with(": the name is empty or longer than 65535 bytes"))) ||
                              (tree.changing && why == "changing.bin: the file changed while it was read");
        if (!expected) std::fprintf(stderr, "writer failed: %s\n", why.c_str());
        require(expected, "the writer refuses only bad names and changing sources");
        return 0;
    }
    require(!bad_names && !tree.changing, "bad names and changing sources are refused");
    require(sink.finished(), "a written archive is finished");
    const std::string archive_bytes = sink.take();

    auto archive = ZipArchive::open(std::make_unique<std::stringbuf>(archive_bytes, std::ios::in));
    if (!archive) std::fprintf(stderr, "reader: %s\n", archive.error().c_str());
    require(archive.ok(), "the reader opens what the writer wrote");
    const auto& entries = archive->entries();
    require(entries.size() == tree.files.size() && written->size() == entries.size(), "every entry is in the archive");
    auto expected = tree.files.begin();  // std::map: name byte order, as the writer sorts
    for (std::size_t i = 0; i < entries.size(); ++i, ++expected) {
        const EntryInfo& entry = entries[i];
        const ArchivedEntry& reported = (*written)[i];
        if (entry.name != expected->first || reported.name != entry.name) {
            std::fprintf(stderr, "entry %zu: read \"%s\", reported \"%s\", given \"%s\"\n", i, entry.name.c_str(),
                         reported.name.c_str(), expected->first.c_str());
        }
        require(entry.name == expected->first && reported.name == entry.name, "entries in name order");
        require(entry.is_directory == entry.name.ends_with("/"), "a directory is a name ending in /");
        require(archive->check_readable(i).ok(), "every entry is readable");
        const std::string bytes = read_all(*archive, i);
        require(bytes == expected->second, "every entry reads back byte-identical");
        require(entry.uncompressed_size == bytes.size() && reported.size == bytes.size(), "sizes as written");
        require(entry.crc32 == reported.crc32, "CRC-32 as reported");
        Sha256 sha;
        sha.update(bytes);
        require(sha.finish() == reported.sha256, "SHA-256 as reported");
    }

    // The bytes never depend on the threads or the blocks held.
    WriteOptions other = options;
    other.threads = options.threads % 3 + 1;
    other.blocks_in_flight = options.blocks_in_flight % 6 + 1;
    MemorySink second;
    require(write_archive(second, again_entries, other).ok() && second.take() == archive_bytes,
            "the same tree gives the same bytes with other threads");
    return 0;
}
