/*
 * Turns the difference between two file lists into one ZIP archive. Each current record that is
 * new or changed goes in as a delta against the older file at its path, or whole; a path found
 * just in the previous list gets no entry. Deltas are first written to scratch files, since the
 * choice depends on their finished size, and must stay there until the ZIP writer has read them.
 */
#include "tools/publish/trees/delta_archive.hpp"

#include <fstream>
#include <memory>
#include <vector>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "delta/delta_index.hpp"
#include "delta/delta_make.hpp"
#include "platform/files.hpp"
#include "tools/publish/zip/archive_files.hpp"
#include "zip/filebuf_read.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

std::string label(const fs::path& path) { return path_to_utf8_lossy(path); }

std::string os_text(const fs::path& path, int error) {
    return label(path) + ": " + std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// A file read front to back through the platform's paths.
Result<delta::ReadNext> reader_of(const fs::path& path) {
    auto stream = platform::open_input_stream(path);
    if (!stream) return fail(label(path) + ": " + stream.error());
    // Copies of the reader share this stream and its position, so a reader serves one pass. The
    // file stays open until the last copy is gone.
    std::shared_ptr<std::filebuf> file = std::move(*stream);
    return delta::ReadNext([file, path](std::span<std::uint8_t> into) -> Result<std::size_t> {
        const zip::FilebufRead read = zip::read_into(*file, into);
        if (read.error != 0) return fail(os_text(path, read.error));
        return read.bytes;
    });
}

// The delta of one file, written to `out`; answers its size.
Result<std::uint64_t> write_delta(const FileRecord& basis, const fs::path& basis_file, const fs::path& result_file,
                                  const fs::path& out) {
    auto basis_reader = reader_of(basis_file);
    if (!basis_reader) return basis_reader.failure();
    auto result_reader = reader_of(result_file);
    if (!result_reader) return result_reader.failure();
    auto sink = platform::OutputFile::create(out);
    if (!sink) return fail(label(out) + ": " + sink.error());
    std::uint64_t written = 0;
    auto made = delta::make_delta({basis.size, *basis_reader, *result_reader}, delta::block_length_for(basis.size),
                                  [&sink, &written](std::span<const std::uint8_t> bytes) {
                                      written += bytes.size();
                                      return sink->write(bytes);
                                  });
    if (!made) return made.failure();
    // Buffered bytes can still fail to reach the disk at close, so the size is answered after this
    // has succeeded.
    if (auto closed = sink->close(); !closed) return fail(label(out) + ": " + closed.error());
    return written;
}

delta::FileDigest digest_of(const FileRecord& record) { return {record.size, record.sha256}; }

std::string sha256_of(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return to_hex(hash.finish());
}

// Reads in pieces of 1 MiB until a read answers zero bytes, which marks the end.
Result<std::string> sha256_of_file(const fs::path& path) {
    auto reader = reader_of(path);
    if (!reader) return reader.failure();
    Sha256 hash;
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        auto got = (*reader)({buffer.data(), buffer.size()});
        if (!got) return got.failure();
        if (*got == 0) return to_hex(hash.finish());
        hash.update(std::span<const std::uint8_t>(buffer.data(), *got));
    }
}

}  // namespace

// Both list pointers must be set, and the scratch directory should hold nothing else: it is
// removed whole once the ZIP writer returns.
Result<DeltaArchive> make_delta_archive(const DeltaArchiveInput& input, const fs::path& out) {
    std::error_code error;
    fs::create_directories(input.scratch, error);
    if (error) return fail(os_text(input.scratch, error.value()));

    delta::DeltaIndex index;
    index.from = input.from_version;
    index.to = input.to_version;
    std::vector<zip::ArchiveSource> sources;
    DeltaArchive made;
    std::uint64_t results = 0;

    // The list is sorted by path, so the index, the entry names and the
    // archive's bytes follow from the two file lists alone.
    for (const FileRecord& file : *input.current) {
        const FileRecord* before = find_record(*input.previous, file.path);
        if (before && *before == file) continue;
        // The number is the record's place in the index, shared by both kinds and not used up by
        // skipped files: d/0, w/1, d/2.
        const std::string number = std::to_string(index.files.size());
        const fs::path result_file = input.current_dir / path_from_utf8(file.path);
        results += file.size;
        // An empty old file offers nothing to copy from and an empty new one nothing to save, so
        // both cases go to the whole entry below.
        if (before && before->size > 0 && file.size > 0) {
            const fs::path delta_file = input.scratch / ("d" + number);
            auto delta_size = write_delta(*before, input.previous_dir / path_from_utf8(file.path), result_file, delta_file);
            if (!delta_size) return delta_size.failure();
            // With 1000 bytes in the patch archive, a delta of 499 goes in (998 < 1000), while one
            // of 500 does not and the file is packed whole.
            if (*delta_size * 2 < input.patch_bytes(file.path)) {
                index.files.push_back({file.path, delta::FileKind::Delta, "d/" + number, digest_of(*before),
                                       digest_of(file)});
                sources.push_back({"d/" + number, delta_file});
                ++made.deltas;
                continue;
            }
            fs::remove(delta_file, error);
        }
        index.files.push_back({file.path, delta::FileKind::Whole, "w/" + number, std::nullopt, digest_of(file)});
        sources.push_back({"w/" + number, result_file});
        ++made.wholes;
    }
    const std::string number = std::to_string(index.files.size());
    index.files.push_back({"manifest.txt", delta::FileKind::Whole, "w/" + number, std::nullopt,
                           {input.manifest.size(), sha256_of(input.manifest)}});
    sources.push_back({"w/" + number, input.manifest});
    results += input.manifest.size();
    ++made.wholes;
    // The index can be written out only now that every record is in it; first_entry below still
    // puts it at the front of the archive.
    sources.push_back({delta::index_entry_name, delta::delta_index_text(index)});

    zip::WriteOptions options;
    options.threads = input.threads;
    options.first_entry = delta::index_entry_name;
    auto written = zip::write_archive(out, std::move(sources), options);
    // Comes before the check of `written`, so the scratch files go after a failed write too.
    fs::remove_all(input.scratch, error);
    if (!written) return written.failure();

    made.size = fs::file_size(out, error);
    if (error) return fail(os_text(out, error.value()));
    auto sha256 = sha256_of_file(out);
    if (!sha256) return sha256.failure();
    made.sha256 = std::move(*sha256);
    // Changed files count at full size even when sent as deltas, because the launcher writes them
    // out in full: an archive of 300 bytes that makes 1000 bytes of files needs 1300.
    made.room = made.size + results;
    return made;
}

}  // namespace orlix::publish
