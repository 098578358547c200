/*
 * Turns a list of sources into one ZIP archive whose bytes do not depend on input order or thread
 * count. write_archive sorts and checks the names, measures the files and gives them to a block
 * pipeline, then has ArchiveWriter emit the entries one after another on the calling thread. Each
 * entry takes finished blocks from the pipeline strictly in order and leaves a WrittenEntry
 * behind; the central directory is built from those once the last entry is out. The first failure
 * ends the run and is returned to the caller.
 */
#include "tools/publish/zip/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "base/sha256.hpp"
#include "tools/publish/zip/block_pipeline.hpp"
#include "tools/publish/zip/zip_records.hpp"
#include "zip/crc32.hpp"

namespace orlix::zip {
namespace {

constexpr std::size_t default_blocks_in_flight = 16;
// The ZIP headers store the name length in 16 bits, so a longer name cannot be recorded.
constexpr std::size_t max_name_size = 0xFFFF;

bool is_directory(const EntrySource& source) { return !source.name.empty() && source.name.back() == '/'; }

std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& bytes) { return bytes; }

// Needs the list already sorted: duplicates are found by comparing neighbours only.
Status check_names(const std::vector<EntrySource>& sorted) {
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string& name = sorted[i].name;
        if (name.empty() || name.size() > max_name_size)
            return fail(name.substr(0, 200) + ": the name is empty or longer than 65535 bytes");
        if (i > 0 && sorted[i - 1].name == name) return fail(name + ": the name appears twice in the archive");
    }
    return {};
}

// Directories and sources without bytes count as 0, so they add nothing to the progress total.
Result<std::uint64_t> size_of(const EntrySource& source) {
    if (is_directory(source) || !source.bytes) return std::uint64_t{0};
    return source.bytes->size();
}

// Entries must be written in the order their files were given to the pipeline, and the central
// directory last. The sink, pipeline and options are held by reference and must outlive the
// writer.
class ArchiveWriter {
public:
    ArchiveWriter(ByteSink& out, BlockPipeline& pipeline, const WriteOptions& options, std::uint64_t total)
        : m_out(out), m_pipeline(pipeline), m_options(options), m_total(total) {}

    Result<ArchivedEntry> write_directory(const EntrySource& source);
    Result<ArchivedEntry> write_file(const EntrySource& source, std::uint64_t size);
    Status write_central_directory();

private:
    Status write_from_memory(WrittenEntry& entry, std::uint64_t count, ArchivedEntry& archived);
    Status write_streamed(const EntrySource& source, WrittenEntry& entry, std::uint64_t count,
                          ArchivedEntry& archived);
    Status rewrite_stored(const EntrySource& source, const WrittenEntry& entry);
    // The header vector is a temporary that lives until the write call returns, so the span into
    // it stays valid for that call.
    Status write_header(const WrittenEntry& entry) { return m_out.write(bytes_of(local_header(entry, m_options.zip64))); }
    void report(std::uint64_t bytes);

    ByteSink& m_out;
    BlockPipeline& m_pipeline;
    const WriteOptions& m_options;
    const std::uint64_t m_total;
    std::uint64_t m_done = 0;
    // Pipeline number of the current file's first block. Numbers run on across files: after a file
    // of 3 blocks (0 to 2), the next one starts at 3. Directories have no blocks and leave it
    // alone.
    std::uint64_t m_next_block = 0;
    std::vector<WrittenEntry> m_written;
};

// Called once per block with its uncompressed length. The stored rewrite does not call it, so
// those bytes are not counted twice.
void ArchiveWriter::report(std::uint64_t bytes) {
    m_done += bytes;
    if (m_options.progress) m_options.progress(m_done, m_total);
}

Result<ArchivedEntry> ArchiveWriter::write_directory(const EntrySource& source) {
    WrittenEntry entry{.name = source.name, .directory = true, .local_header_offset = m_out.position()};
    if (auto written = write_header(entry); !written) return written.failure();
    m_written.push_back(entry);
    return ArchivedEntry{.name = source.name, .size = 0, .crc32 = 0, .sha256 = Sha256().finish()};
}

Result<ArchivedEntry> ArchiveWriter::write_file(const EntrySource& source, std::uint64_t size) {
    WrittenEntry entry{.name = source.name, .uncompressed_size = size, .local_header_offset = m_out.position()};
    ArchivedEntry archived{.name = source.name, .size = size};
    const std::uint64_t count = block_count(size);
    // An entry whose blocks all fit in the ring is written once its method is
    // known; a larger one is streamed and its header rewritten afterwards. The
    // bytes are the same either way.
    auto written = count <= m_pipeline.capacity() ? write_from_memory(entry, count, archived)
                                                  : write_streamed(source, entry, count, archived);
    if (!written) return written.failure();
    m_next_block += count;
    m_written.push_back(entry);
    return archived;
}

// Goes over the blocks twice: first to total the deflate size and CRC, which settle the method and
// header, then to write the data. No block is released before the end, so all of them must fit in
// the ring together.
Status ArchiveWriter::write_from_memory(WrittenEntry& entry, std::uint64_t count, ArchivedEntry& archived) {
    std::uint64_t deflated = 0;
    std::uint32_t crc = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        const Block& block = m_pipeline.wait(m_next_block + k);
        if (!block.failure.empty()) return fail(block.failure);
        deflated += block.deflated_size;
        // crc32_combine joins the CRC of the bytes so far with that of the next block using only
        // the block's length, so data checksummed in separate blocks need not be read again. Zero
        // is the CRC of no bytes, hence the starting value.
        crc = static_cast<std::uint32_t>(crc32_combine(crc, block.crc32, static_cast<z_off_t>(block.length)));
        if (block.last) archived.sha256 = block.sha256;
    }
    // A tie goes to stored: 1000 bytes that deflate to 1000 are stored, while 999 keeps the
    // deflate data. write_streamed must use the same comparison, or the ring size would change the
    // archive.
    const bool store = deflated >= entry.uncompressed_size;
    entry.method = store ? method_stored : method_deflate;
    entry.crc32 = crc;
    entry.compressed_size = store ? entry.uncompressed_size : deflated;
    archived.crc32 = crc;
    if (auto s = write_header(entry); !s) return s;
    for (std::uint64_t k = 0; k < count; ++k) {
        const Block& block = m_pipeline.wait(m_next_block + k);
        if (auto s = m_out.write(store ? block.data() : block.deflated_data()); !s) return s;
        report(block.length);
    }
    m_pipeline.release_through(m_next_block + count - 1);
    return {};
}

Status ArchiveWriter::write_streamed(const EntrySource& source, WrittenEntry& entry, std::uint64_t count,
                                     ArchivedEntry& archived) {
    entry.method = method_deflate;
    // A placeholder: the CRC and compressed size are still 0 here. It reserves the header's room
    // so that the data can follow at once.
    if (auto s = write_header(entry); !s) return s;
    const std::uint64_t data_offset = m_out.position();
    std::uint64_t deflated = 0;
    std::uint32_t crc = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        const Block& block = m_pipeline.wait(m_next_block + k);
        if (!block.failure.empty()) return fail(block.failure);
        if (auto s = m_out.write(block.deflated_data()); !s) return s;
        deflated += block.deflated_size;
        crc = static_cast<std::uint32_t>(crc32_combine(crc, block.crc32, static_cast<z_off_t>(block.length)));
        if (block.last) archived.sha256 = block.sha256;
        // Copied out because the block must not be read once it is released.
        const std::uint64_t length = block.length;
        m_pipeline.release_through(m_next_block + k);
        report(length);
    }
    entry.crc32 = crc;
    archived.crc32 = crc;
    entry.compressed_size = deflated;
    if (deflated >= entry.uncompressed_size) {
        entry.method = method_stored;
        entry.compressed_size = entry.uncompressed_size;
        // The stored copy is no longer than the deflate data it replaces, so it stays within the
        // range just written.
        if (auto s = m_out.seek(data_offset); !s) return s;
        if (auto s = rewrite_stored(source, entry); !s) return s;
    }
    // The next entry must start right after the data kept. With data at 500, 3000000 bytes that
    // deflated to 3000900 are stored up to 3000500; the 900 leftover bytes lie beyond that point,
    // for later output to overwrite.
    const std::uint64_t data_end = data_offset + entry.compressed_size;
    if (auto s = m_out.seek(entry.local_header_offset); !s) return s;
    if (auto s = write_header(entry); !s) return s;
    return m_out.seek(data_end);
}

// Copies the source again, as stored data, over its deflate data; the copy
// must be the bytes that were hashed the first time.
Status ArchiveWriter::rewrite_stored(const EntrySource& source, const WrittenEntry& entry) {
    auto input = source.bytes->open();
    if (!input) return input.failure();
    std::vector<std::uint8_t> buffer(block_size);
    std::uint64_t copied = 0;
    std::uint32_t crc = 0;
    for (;;) {
        auto got = (*input)->read(buffer);
        if (!got) return got.failure();
        if (*got == 0) break;
        const auto piece = std::span<const std::uint8_t>(buffer).first(*got);
        copied += piece.size();
        // Stops before writing, so a file that has grown cannot spill past its recorded size; the
        // check after the loop then reports it.
        if (copied > entry.uncompressed_size) break;
        crc = crc32_update(crc, piece);
        if (auto s = m_out.write(piece); !s) return s;
    }
    if (copied != entry.uncompressed_size || crc != entry.crc32)
        return fail(source.bytes->label() + ": the file changed while it was read");
    return {};
}

Status ArchiveWriter::write_central_directory() {
    const std::uint64_t directory_offset = m_out.position();
    std::vector<std::uint8_t> chunk;
    std::uint64_t directory_size = 0;
    for (const WrittenEntry& entry : m_written) {
        append_central_header(chunk, entry, m_options.zip64);
        // Headers are gathered into pieces of at least 64 KiB, which keeps memory bounded however
        // many entries there are. The remainder is written after the loop.
        if (chunk.size() < 64 * 1024) continue;
        if (auto s = m_out.write(chunk); !s) return s;
        directory_size += chunk.size();
        chunk.clear();
    }
    if (auto s = m_out.write(chunk); !s) return s;
    directory_size += chunk.size();
    return m_out.write(bytes_of(end_records(m_written.size(), directory_offset, directory_size, m_options.zip64)));
}

}  // namespace

Result<std::vector<ArchivedEntry>> write_archive(ByteSink& out, std::vector<EntrySource> sources,
                                                 const WriteOptions& options) {
    // std::string compares chars as unsigned bytes, so the order does not depend on locale or on
    // the signedness of char.
    std::sort(sources.begin(), sources.end(),
              [](const EntrySource& a, const EntrySource& b) { return a.name < b.name; });
    if (auto checked = check_names(sources); !checked) return checked.failure();

    std::vector<std::uint64_t> sizes;
    std::vector<PipelineSource> files;
    std::uint64_t total = 0;
    for (const EntrySource& source : sources) {
        auto size = size_of(source);
        if (!size) return size.failure();
        sizes.push_back(*size);
        total += *size;
        // The pipeline gets raw pointers; `sources` keeps the shared owners alive until after the
        // pipeline is destroyed. Files are added in sorted order, which m_next_block relies on.
        if (!is_directory(source)) files.push_back({.bytes = source.bytes.get(), .size = *size});
    }

    const std::size_t in_flight = options.blocks_in_flight ? options.blocks_in_flight : default_blocks_in_flight;
    BlockPipeline pipeline(std::move(files), options.threads, in_flight);
    ArchiveWriter writer(out, pipeline, options, total);

    std::vector<ArchivedEntry> archived;
    archived.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto entry = is_directory(sources[i]) ? writer.write_directory(sources[i]) : writer.write_file(sources[i], sizes[i]);
        if (!entry) return entry.failure();
        archived.push_back(std::move(*entry));
    }
    if (auto s = writer.write_central_directory(); !s) return s.failure();
    // The current position is the archive's length, even where a stored rewrite left older bytes
    // beyond it.
    if (auto s = out.finish(out.position()); !s) return s.failure();
    return archived;
}

}  // namespace orlix::zip
