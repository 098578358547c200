/*
 * Reads sources in order on one thread, compresses their blocks on several others and lets the
 * caller collect the results by number. A block's number modulo the ring size is its slot, and
 * three counters under one mutex (read, taken, released) say who may touch it: the reader fills
 * it, one worker compresses it, then the caller holds it until release_through. The caller must
 * keep releasing, or the reader stalls once the ring is full. Failures travel inside blocks, so
 * they arrive in order too.
 */
#include "tools/publish/zip/block_pipeline.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/sha256.hpp"
#include "zip/crc32.hpp"

namespace orlix::zip {
namespace {

// Fixed for good: a different level, window or memory level changes the bytes
// of every archive.
constexpr int deflate_level = 6;
// A negative value makes zlib write raw deflate data with no header or checksum, as ZIP entries
// need. The 15 gives a 32 KiB window, which is also dictionary_size.
constexpr int raw_window_bits = -15;
constexpr int memory_level = 8;

// Deflate output of one block: incompressible data grows by a few bytes per
// stored block, and the sync flush adds its empty block; the vector grows if
// that is ever not enough.
constexpr std::size_t deflated_reserve = block_size + block_size / 16 + 64;

std::string zlib_failure(const z_stream& stream, int code) {
    return std::string("the compressor failed: ") + (stream.msg ? stream.msg : zError(code));
}

// Raw deflate of the block, primed with its dictionary. Every block but a
// source's last ends byte-aligned with a sync flush and without the final-block
// bit, so the blocks of a source concatenate into one deflate stream.
void deflate_block(z_stream& stream, Block& block) {
    // The worker's stream still holds state from whichever block it did last; without the reset
    // the output would depend on scheduling. For raw deflate the dictionary must be set before any
    // input is given.
    int code = deflateReset(&stream);
    if (code == Z_OK && block.dictionary > 0)
        code = deflateSetDictionary(&stream, block.input.data(), static_cast<uInt>(block.dictionary));
    if (code != Z_OK) {
        block.failure = zlib_failure(stream, code);
        return;
    }
    stream.next_in = block.input.data() + block.dictionary;
    stream.avail_in = static_cast<uInt>(block.length);
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t produced = 0;
    for (;;) {
        // zlib can repeat the flush marker if a sync flush is continued with six bytes of room or
        // fewer, so at least 64 are kept. Growing may move the vector, which is why next_out is
        // worked out again on each pass.
        if (block.deflated.size() - produced < 64) block.deflated.resize(block.deflated.size() + block_size / 4);
        stream.next_out = block.deflated.data() + produced;
        stream.avail_out = static_cast<uInt>(block.deflated.size() - produced);
        code = deflate(&stream, flush);
        produced = block.deflated.size() - stream.avail_out;
        if (code == Z_STREAM_END) break;
        if (code != Z_OK) {
            block.failure = zlib_failure(stream, code);
            return;
        }
        // A full output buffer may mean that more is pending, so the flush counts as done only
        // with room to spare. The last block leaves through Z_STREAM_END instead.
        if (flush == Z_SYNC_FLUSH && stream.avail_in == 0 && stream.avail_out > 0) break;
    }
    block.deflated_size = produced;
}

std::string changed_text(const std::string& label) { return label + ": the file changed while it was read"; }

}  // namespace

BlockPipeline::BlockPipeline(std::vector<PipelineSource> sources, unsigned threads, std::size_t blocks_in_flight)
    : m_sources(std::move(sources)),
      m_blocks(std::max<std::size_t>(blocks_in_flight, 1)),
      m_compressed(m_blocks.size(), false),
      m_tail(dictionary_size) {
    for (Block& block : m_blocks) {
        block.input.resize(dictionary_size + block_size);
        block.deflated.resize(deflated_reserve);
    }
    // hardware_concurrency may answer 0, hence the floor of one worker. The reading thread comes
    // on top of this number.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    m_threads.emplace_back([this] { read_sources(); });
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { compress_blocks(); });
}

BlockPipeline::~BlockPipeline() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // A thread finishes the block or read it is busy with before it sees m_stopping; blocks still
    // queued are dropped.
    for (auto& thread : m_threads) thread.join();
}

const Block& BlockPipeline::wait(std::uint64_t number) {
    const std::size_t at = number % m_blocks.size();
    std::unique_lock lock(m_mutex);
    // The mark belongs to a slot, not to a number: with 4 slots, number 9 uses slot 1, whose mark
    // may still be true from number 5. The test against m_read excludes that, as the reader clears
    // the mark before it counts the new block.
    m_changed.wait(lock, [&] { return number < m_read && m_compressed[at]; });
    return m_blocks[at];
}

void BlockPipeline::release_through(std::uint64_t number) {
    {
        std::lock_guard lock(m_mutex);
        m_released = std::max(m_released, number + 1);
    }
    m_changed.notify_all();
}

Block* BlockPipeline::take_free_block() {
    std::unique_lock lock(m_mutex);
    // With 4 slots, 6 blocks read and 3 released, 3 are in use and number 6 may take slot 2. The
    // subtraction is unsigned, so no number may be released before it has been read.
    m_changed.wait(lock, [&] { return m_stopping || m_read - m_released < m_blocks.size(); });
    if (m_stopping) return nullptr;
    const std::size_t at = m_read % m_blocks.size();
    m_compressed[at] = false;
    Block& block = m_blocks[at];
    block.dictionary = 0;
    block.length = 0;
    block.last = false;
    block.failure.clear();
    block.deflated_size = 0;
    block.crc32 = 0;
    return &block;
}

void BlockPipeline::publish(Block& block) {
    if (!block.failure.empty()) block.last = true;
    {
        std::lock_guard lock(m_mutex);
        ++m_read;
    }
    m_changed.notify_all();
}

void BlockPipeline::publish_failure(std::string text) {
    // The text takes a numbered slot of its own, so the caller meets it only after the good blocks
    // before it.
    Block* block = take_free_block();
    if (!block) return;
    block->failure = std::move(text);
    publish(*block);
}

void BlockPipeline::read_sources() {
    for (const PipelineSource& source : m_sources) {
        // Nothing is published after a failed read, so the caller must not wait for a number
        // beyond the failed block.
        if (!read_source(source)) return;
    }
}

// Reads one source into exactly block_count(size) blocks, or ends with a
// failed block. False when the run is over (failed or stopping).
bool BlockPipeline::read_source(const PipelineSource& source) {
    auto input = source.bytes->open();
    if (!input) {
        publish_failure(input.error());
        return false;
    }
    Sha256 sha256;
    // Starting empty keeps one source's bytes out of the next one's dictionary.
    m_tail_length = 0;
    std::uint64_t remaining = source.size;
    // A source of 300000 bytes gives 3 blocks of 131072, 131072 and 37856 bytes, with dictionaries
    // of 0, 32768 and 32768.
    const std::uint64_t count = block_count(source.size);
    for (std::uint64_t k = 0; k < count; ++k) {
        Block* block = take_free_block();
        if (!block) return false;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, remaining));
        std::memcpy(block->input.data(), m_tail.data(), m_tail_length);
        block->dictionary = m_tail_length;
        auto got = (*input)->read(std::span(block->input).subspan(block->dictionary, want));
        if (!got || *got != want) {
            block->failure = got ? changed_text(source.bytes->label()) : got.error();
            publish(*block);
            return false;
        }
        block->length = want;
        remaining -= want;
        sha256.update(block->data());

        // The next block's dictionary: the last 32 KiB of this source so far.
        const std::size_t seen = block->dictionary + block->length;
        m_tail_length = std::min(seen, dictionary_size);
        std::memcpy(m_tail.data(), block->input.data() + (seen - m_tail_length), m_tail_length);

        block->last = k + 1 == count;
        if (block->last) {
            std::uint8_t beyond = 0;
            // Asks for one byte past the expected size, to catch a source that grew; the length
            // check above catches one that shrank.
            auto extra = (*input)->read(std::span(&beyond, 1));
            if (!extra || *extra != 0) {
                block->failure = extra ? changed_text(source.bytes->label()) : extra.error();
                publish(*block);
                return false;
            }
            block->sha256 = sha256.finish();
        }
        publish(*block);
    }
    return true;
}

void BlockPipeline::compress_blocks() {
    z_stream stream{};
    // A failed init does not end the worker: it still takes blocks and puts the failure in them,
    // so that wait() returns.
    const int init = deflateInit2(&stream, deflate_level, Z_DEFLATED, raw_window_bits, memory_level, Z_DEFAULT_STRATEGY);
    for (;;) {
        std::uint64_t number = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || m_taken < m_read; });
            if (m_stopping) break;
            number = m_taken++;
        }
        Block& block = m_blocks[number % m_blocks.size()];
        if (block.failure.empty()) {
            if (init != Z_OK) {
                block.failure = zlib_failure(stream, init);
            } else {
                block.crc32 = crc32_update(0, block.data());
                deflate_block(stream, block);
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Set for failed blocks too, since wait() needs it. vector<bool> packs its flags into
            // shared words, so even different slots need the lock.
            m_compressed[number % m_blocks.size()] = true;
        }
        m_changed.notify_all();
    }
    if (init == Z_OK) deflateEnd(&stream);
}

}  // namespace orlix::zip
