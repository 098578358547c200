#pragma once
// Where the two stages of extraction meet: the decoding thread fills blocks
// with entry data and markers, the writing thread empties them, in the order
// they were filled. A fixed number of fixed-size blocks is all the memory the
// data ever takes, whatever the size of the archive. Safe to use from the two
// threads at once; each block belongs to one side at a time.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.hpp"

namespace orlix::updater {

// What the writing side does with a piece of a block, in order.
struct Marker {
    enum class Kind {
        Directory,  // make the entry's directory
        FileStart,  // create the entry's file
        Data,       // write bytes [offset, offset + length) of the block to it
        FileEnd,    // the entry's data was whole and its CRC-32 right: close it
    };
    Kind kind;
    std::size_t entry = 0;  // position in the archive
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct Block {
    std::vector<std::uint8_t> bytes;  // the data; its capacity never changes
    std::vector<Marker> markers;      // likewise bounded
    std::optional<Failure> failure;   // the decoding side's failure, after the markers
    bool last = false;                // nothing follows this block
};

class BlockRing {
public:
    BlockRing(std::size_t block_count, std::size_t block_size, std::size_t markers_per_block);
    BlockRing(const BlockRing&) = delete;
    BlockRing& operator=(const BlockRing&) = delete;

    std::size_t block_size() const { return m_block_size; }
    std::size_t markers_per_block() const { return m_markers_per_block; }

    // Decoding side: an emptied block (waits for one), or nullptr once the
    // writing side has stopped.
    Block* take_empty();
    void pass_full(Block* block);

    // Writing side: the next filled block, in order (waits for it).
    Block* take_full();
    void give_back(Block* block);
    // The writing side gives up: take_empty answers nullptr from now on.
    void stop();

private:
    const std::size_t m_block_size;
    const std::size_t m_markers_per_block;
    std::vector<Block> m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block*> m_empty;
    std::deque<Block*> m_full;
    bool m_stopped = false;
};

}  // namespace orlix::updater
