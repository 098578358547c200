#include "commands/updater/background_digest.hpp"

#include <algorithm>

namespace orlix::updater {
namespace {

// 2 MiB in all: the hash runs at several times the speed of a download, so a
// few blocks in flight are plenty.
constexpr std::size_t ring_blocks = 8;
constexpr std::size_t block_size = 256 << 10;

}  // namespace

BackgroundDigest::BackgroundDigest() : m_ring(ring_blocks, block_size, 0), m_thread([this] { hash_blocks(); }) {}

BackgroundDigest::~BackgroundDigest() {
    if (!m_finished) hand_over_last();
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundDigest::hash_blocks() {
    for (;;) {
        Block* block = m_ring.take_full();
        m_hash.update(block->bytes);
        const bool last = block->last;
        m_ring.give_back(block);
        if (last) return;
    }
}

void BackgroundDigest::update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (m_filling == nullptr) m_filling = m_ring.take_empty();
        std::vector<std::uint8_t>& block = m_filling->bytes;
        const std::size_t take = std::min(bytes.size(), block_size - block.size());
        block.insert(block.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (block.size() == block_size) {
            m_ring.pass_full(m_filling);
            m_filling = nullptr;
        }
    }
}

// The block being filled, or an empty one, goes last.
void BackgroundDigest::hand_over_last() {
    if (m_filling == nullptr) m_filling = m_ring.take_empty();
    m_filling->last = true;
    m_ring.pass_full(m_filling);
    m_filling = nullptr;
    m_finished = true;
}

std::string BackgroundDigest::finish() {
    hand_over_last();
    m_thread.join();
    return to_hex(m_hash.finish());
}

}  // namespace orlix::updater
