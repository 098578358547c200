#pragma once
// The writer's compression: one thread reads the sources in archive order,
// cut into fixed blocks, and hashes them; worker threads deflate the blocks;
// the calling thread takes them back in order. A fixed ring of blocks bounds
// memory, and each block's output depends only on its own bytes and the 32 KiB
// of the same file before it, never on which thread compressed it or when.
//
// Threads: construct, call wait/release and destroy on one thread (the
// writer's); the pipeline owns and joins its reading and compressing threads.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/publish/zip/byte_streams.hpp"

namespace orlix::zip {

inline constexpr std::size_t block_size = 128 * 1024;
inline constexpr std::size_t dictionary_size = 32 * 1024;

// How many blocks a source of `size` bytes is cut into; an empty source is one
// empty block.
inline std::uint64_t block_count(std::uint64_t size) { return size == 0 ? 1 : (size + block_size - 1) / block_size; }

// One source to read: its content and the size it had when the run began.
struct PipelineSource {
    const ByteSource* bytes = nullptr;
    std::uint64_t size = 0;
};

struct Block {
    std::vector<std::uint8_t> input;  // the dictionary, then the block's own bytes
    std::size_t dictionary = 0;
    std::size_t length = 0;
    bool last = false;  // the source's last block: its deflate data is finished
    std::array<std::uint8_t, 32> sha256{};  // the whole source's, on its last block
    // Set by the reader (the source failed) or a worker (zlib failed). The run
    // ends at this block.
    std::string failure;

    std::vector<std::uint8_t> deflated;
    std::size_t deflated_size = 0;
    std::uint32_t crc32 = 0;  // of the block's own bytes

    std::span<const std::uint8_t> data() const { return std::span(input).subspan(dictionary, length); }
    std::span<const std::uint8_t> deflated_data() const { return std::span(deflated).first(deflated_size); }
};

class BlockPipeline {
public:
    // Blocks are numbered from 0 through all sources in order.
    BlockPipeline(std::vector<PipelineSource> sources, unsigned threads, std::size_t blocks_in_flight);
    ~BlockPipeline();  // stops and joins every thread
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    std::size_t capacity() const { return m_blocks.size(); }

    // The block numbered `number`, read and compressed (or failed). `number` must
    // be below the first unreleased block's number plus capacity().
    const Block& wait(std::uint64_t number);

    // Gives back every block up to and including `number` for reuse.
    void release_through(std::uint64_t number);

private:
    void read_sources();
    bool read_source(const PipelineSource& source);
    Block* take_free_block();
    void publish(Block& block);
    void publish_failure(std::string text);
    void compress_blocks();

    const std::vector<PipelineSource> m_sources;
    std::vector<Block> m_blocks;
    std::vector<bool> m_compressed;  // by ring position
    std::vector<std::uint8_t> m_tail;  // the last dictionary_size bytes read of the current source
    std::size_t m_tail_length = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_read = 0;        // blocks handed to the workers
    std::uint64_t m_taken = 0;       // blocks a worker has started on
    std::uint64_t m_released = 0;    // blocks given back by the writer
    bool m_stopping = false;

    std::vector<std::thread> m_threads;
};

}  // namespace orlix::zip
