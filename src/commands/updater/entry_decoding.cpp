#include "commands/updater/entry_decoding.hpp"

#include <algorithm>
#include <exception>

#include "commands/updater/archive_extraction.hpp"

namespace orlix::updater {
namespace {

// The block being filled, passed on when its bytes or its markers run out.
class BlockFiller {
public:
    explicit BlockFiller(BlockRing& ring) : m_ring(ring) {}

    bool stopped() const { return m_stopped; }

    bool mark(Marker::Kind kind, std::size_t entry) {
        if (!room_for_marker()) return false;
        m_block->markers.push_back({kind, entry});
        return true;
    }

    // Copies a piece of the entry's data, over as many blocks as it takes.
    Status append(std::size_t entry, std::span<const std::uint8_t> data) {
        while (!data.empty()) {
            if (m_block && m_block->bytes.size() == m_ring.block_size()) pass_on();
            if (!room_for_marker()) return fail("stopped");
            auto& bytes = m_block->bytes;
            const std::size_t length = std::min(data.size(), m_ring.block_size() - bytes.size());
            extend_data_marker(entry, bytes.size(), length);
            bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
            data = data.subspan(length);
        }
        return Ok{};
    }

    // The end of the stream: the failure, if any, follows every marker.
    void finish(std::optional<Failure> failure) {
        if (!m_block) m_block = m_ring.take_empty();
        if (!m_block) return;
        m_block->failure = std::move(failure);
        m_block->last = true;
        pass_on();
    }

private:
    // A marker needs a block with a free marker slot.
    bool room_for_marker() {
        if (m_block && m_block->markers.size() == m_ring.markers_per_block()) pass_on();
        if (!m_block) m_block = m_ring.take_empty();
        if (!m_block) m_stopped = true;
        return m_block != nullptr;
    }

    // Consecutive data of one entry in one block is one write.
    void extend_data_marker(std::size_t entry, std::size_t offset, std::size_t length) {
        auto& markers = m_block->markers;
        if (!markers.empty()) {
            Marker& last = markers.back();
            if (last.kind == Marker::Kind::Data && last.entry == entry && last.offset + last.length == offset) {
                last.length += length;
                return;
            }
        }
        markers.push_back({Marker::Kind::Data, entry, offset, length});
    }

    void pass_on() {
        m_ring.pass_full(m_block);
        m_block = nullptr;
    }

    BlockRing& m_ring;
    Block* m_block = nullptr;
    bool m_stopped = false;
};

// One entry in the order the single-threaded extraction took it: the reader's
// check first, then the name, then the data.
std::optional<Failure> decode_entry(zip::ZipArchive& archive, std::size_t index, BlockFiller& filler) {
    if (auto readable = archive.check_readable(index); !readable) return readable.failure();
    const zip::EntryInfo& entry = archive.entries()[index];
    if (is_unsafe_entry_name(entry.name)) return std::nullopt;
    if (entry.is_directory) {
        filler.mark(Marker::Kind::Directory, index);
        return std::nullopt;
    }
    if (!filler.mark(Marker::Kind::FileStart, index)) return std::nullopt;
    auto read = archive.read_entry(index, [&](std::span<const std::uint8_t> data) { return filler.append(index, data); });
    if (!read) return read.failure();
    filler.mark(Marker::Kind::FileEnd, index);
    return std::nullopt;
}

}  // namespace

void decode_entries(zip::ZipArchive& archive, BlockRing& ring) {
    BlockFiller filler(ring);
    try {
        for (std::size_t index = 0; index < archive.entries().size(); ++index) {
            auto failure = decode_entry(archive, index, filler);
            if (filler.stopped()) return;
            if (failure) return filler.finish(std::move(failure));
        }
        filler.finish(std::nullopt);
    } catch (const std::exception& error) {
        filler.finish(fail(std::string("extraction task failed: ") + error.what()));
    } catch (...) {
        filler.finish(fail("extraction task failed"));
    }
}

}  // namespace orlix::updater
