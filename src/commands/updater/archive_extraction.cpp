#include "commands/updater/archive_extraction.hpp"

#include <optional>

#include "base/utf8_path.hpp"
#include "commands/updater/block_ring.hpp"
#include "commands/updater/entry_decoding.hpp"
#include "commands/updater/extraction_target.hpp"
#include "commands/updater/update_progress.hpp"
#include "platform/directories.hpp"
#include "platform/files.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t megabyte = 1 << 20;

// The ring between the two stages: all the memory entry data ever takes
// (2 MiB). Eight blocks let the decoding side fill some while the writing
// side empties others, with room for uneven turns; a block's markers are
// bounded too, so an archive of many empty files cannot make it grow. A block
// is one write: 256 KiB cost a fifth of the system time of 1 MiB writes on
// ext4 (bench/extract: 0.6 s against 1.8 s for 1 GB), and far less than the
// 8 KiB pieces the decoders hand over.
constexpr std::size_t ring_blocks = 8;
constexpr std::size_t block_size = 256 << 10;
constexpr std::size_t markers_per_block = 1024;

bool has_drive_prefix(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const char letter = name[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Lexically, with ".." already refused: the joined path stays below the
// directory exactly when the name has no root of its own.
bool stays_below_directory(std::string_view name) {
    const fs::path relative = path_from_utf8(name);
    return !relative.has_root_name() && !relative.has_root_directory();
}

bool writes_data(const zip::EntryInfo& entry) { return !entry.is_directory && !is_unsafe_entry_name(entry.name); }

// The installation directory is the player's choice: links on the way to it
// are followed, and it is made with its parents when missing.
Result<platform::DirHandle> open_install_dir(const fs::path& install_dir) {
    auto opened = platform::DirHandle::open(install_dir);
    if (opened) return opened;
    if (auto made = platform::create_directories(install_dir); !made) return made.failure();
    return platform::DirHandle::open(install_dir);
}

// A query that fails says nothing about the room: the writes will tell.
Status check_room(const fs::path& install_dir, std::uint64_t needed, const platform::DiskSpace& disk_space) {
    if (needed == 0) return Ok{};
    auto available = disk_space.available_bytes(install_dir);
    if (!available || *available >= needed) return Ok{};
    return fail(not_enough_space_text(needed, *available));
}

// The writing stage: makes the directories, creates, writes and closes the
// files as the markers say, and tells the player after each entry, exactly
// where the single-threaded extraction did. Runs on the thread that called
// extract_archive.
class EntryWriter {
public:
    EntryWriter(const std::vector<zip::EntryInfo>& entries, ExtractionTarget& target, EventSink& events)
        : m_entries(entries), m_target(target), m_events(events) {}

    // The block's markers in order, then the decoding side's failure if any.
    Status write(const Block& block) {
        for (const Marker& marker : block.markers) {
            if (auto applied = apply(block, marker); !applied) return applied;
        }
        if (block.failure) return *block.failure;
        return Ok{};
    }

private:
    Status apply(const Block& block, const Marker& marker) {
        const zip::EntryInfo& entry = m_entries[marker.entry];
        switch (marker.kind) {
            case Marker::Kind::Directory:
                if (auto made = m_target.make_directory(path_from_utf8(entry.name)); !made) return made;
                return entry_done(marker.entry);
            case Marker::Kind::FileStart: {
                auto file = m_target.create_file(path_from_utf8(entry.name));
                if (!file) return file.failure();
                file->reserve(entry.uncompressed_size);
                m_file.emplace(std::move(*file));
                return Ok{};
            }
            case Marker::Kind::Data:
                return m_file->write({block.bytes.data() + marker.offset, marker.length});
            case Marker::Kind::FileEnd: {
                auto closed = m_file->close();
                m_file.reset();
                if (!closed) return closed;
                return entry_done(marker.entry);
            }
        }
        return Ok{};
    }

    Status entry_done(std::size_t index) {
        emit_progress(m_events, extracting_progress(index + 1, m_entries.size()));
        return Ok{};
    }

    const std::vector<zip::EntryInfo>& m_entries;
    ExtractionTarget& m_target;
    EventSink& m_events;
    // The entry being written. After a failure it is closed with what it got,
    // as a file the single-threaded extraction gave up on was.
    std::optional<platform::OutputFile> m_file;
};

// Empties the ring block by block until the last one or the first failure,
// whichever side met it.
Status write_entries(BlockRing& ring, EntryWriter& writer) {
    for (;;) {
        Block* block = ring.take_full();
        const Status written = writer.write(*block);
        const bool last = block->last;
        ring.give_back(block);
        if (!written || last) return written;
    }
}

}  // namespace

bool is_unsafe_entry_name(std::string_view name, NameRules rules) {
    if (name.find("..") != std::string_view::npos) return true;
    if (name.find('\0') != std::string_view::npos) return true;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
    if (has_drive_prefix(name)) return true;
    if (is_unsafe_name_on(rules, name)) return true;
    return !stays_below_directory(name);
}

std::uint64_t declared_output_size(std::span<const zip::EntryInfo> entries) {
    std::uint64_t total = 0;
    for (const zip::EntryInfo& entry : entries) {
        if (!writes_data(entry)) continue;
        if (entry.uncompressed_size > UINT64_MAX - total) return UINT64_MAX;
        total += entry.uncompressed_size;
    }
    return total;
}

std::string not_enough_space_text(std::uint64_t needed, std::uint64_t available) {
    const std::uint64_t needed_mb = needed / megabyte + (needed % megabyte != 0 ? 1 : 0);
    return "Not enough free disk space to install the update: " + std::to_string(needed_mb) + " MB needed, " +
           std::to_string(available / megabyte) + " MB free.";
}

Status extract_archive(const fs::path& archive_file, const fs::path& install_dir, EventSink& events,
                       const platform::DiskSpace& disk_space) {
    // Opened by the platform layer, which reaches a path of any length.
    auto stream = platform::open_input_stream(archive_file);
    if (!stream) return stream.failure();
    auto opened = zip::ZipArchive::open(std::move(*stream));
    if (!opened) return opened.failure();
    zip::ZipArchive& archive = opened.value();
    const auto& entries = archive.entries();
    if (entries.empty()) return Ok{};

    auto root = open_install_dir(install_dir);
    if (!root) return root.failure();
    if (auto room = check_room(install_dir, declared_output_size(entries), disk_space); !room) return room;
    ExtractionTarget target(std::move(*root));

    // Decoding (with the CRC-32) on a thread of its own, writing on this one,
    // the entries strictly in archive order: the events, texts and files are
    // those of doing it all on one thread, an entry after a failing one is
    // never started, and memory stays at the ring's size.
    BlockRing ring(ring_blocks, block_size, markers_per_block);
    EntryWriter writer(entries, target, events);
    DecodingThread decoding(archive, ring);
    return write_entries(ring, writer);
}

}  // namespace orlix::updater
