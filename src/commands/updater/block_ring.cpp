/*
 * Passes blocks between a filling and an emptying thread through two queues of pointers under one
 * mutex. The blocks themselves stay in m_blocks; one that is in neither queue belongs to the side
 * that took it. Both waits share one condition variable, so each change notifies all.
 */
#include "commands/updater/block_ring.hpp"

namespace orlix::updater {

BlockRing::BlockRing(std::size_t block_count, std::size_t block_size, std::size_t markers_per_block)
    : m_block_size(block_size), m_markers_per_block(markers_per_block), m_blocks(block_count) {
    for (Block& block : m_blocks) {
        block.bytes.reserve(block_size);
        block.markers.reserve(markers_per_block);
        m_empty.push_back(&block);
    }
}

Block* BlockRing::take_empty() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || !m_empty.empty(); });
    // A stop wins even when empty blocks are queued, so the filling side quits at its next
    // request.
    if (m_stopped) return nullptr;
    Block* block = m_empty.front();
    m_empty.pop_front();
    block->bytes.clear();
    block->markers.clear();
    block->failure.reset();
    block->last = false;
    return block;
}

void BlockRing::pass_full(Block* block) {
    {
        std::lock_guard lock(m_mutex);
        m_full.push_back(block);
    }
    m_changed.notify_all();
}

Block* BlockRing::take_full() {
    std::unique_lock lock(m_mutex);
    // Stopping does not end this wait: after the block marked last, another call would block
    // forever.
    m_changed.wait(lock, [this] { return !m_full.empty(); });
    Block* block = m_full.front();
    m_full.pop_front();
    return block;
}

void BlockRing::give_back(Block* block) {
    {
        std::lock_guard lock(m_mutex);
        m_empty.push_back(block);
    }
    m_changed.notify_all();
}

void BlockRing::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

}  // namespace orlix::updater
