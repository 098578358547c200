/*
 * Gathers bytes into pieces on the caller's side and hashes them in order on a second thread. Full
 * pieces pass through a bounded queue, and their buffers come back for reuse. One mutex and one
 * condition variable serve both directions.
 */
#include "commands/updater/background_hash.hpp"

#include <algorithm>

namespace orlix::updater {

BackgroundHash::BackgroundHash() : m_thread([this] { run(); }) { m_filling.reserve(piece_size); }

// Pieces already queued are still hashed before the thread ends; bytes not yet handed over are
// dropped.
BackgroundHash::~BackgroundHash() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundHash::update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // With nothing gathered, 700 KiB gives one 512 KiB piece and leaves 188 KiB waiting for
        // more.
        const std::size_t take = std::min(bytes.size(), piece_size - m_filling.size());
        m_filling.insert(m_filling.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (m_filling.size() == piece_size) hand_over();
    }
}

void BackgroundHash::hand_over() {
    std::vector<std::uint8_t> next;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting.size() < most_waiting; });
        m_waiting.push_back(std::move(m_filling));
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_changed.notify_all();
    next.clear();
    next.reserve(piece_size);
    m_filling = std::move(next);
}

std::array<std::uint8_t, 32> BackgroundHash::finish() {
    if (!m_filling.empty()) hand_over();
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last piece may have been taken but still be in hashing.
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
    return m_hash.finish();
}

void BackgroundHash::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty()) return;  // stopping, with nothing left
        std::vector<std::uint8_t> piece = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        // Hashing runs unlocked so the caller can queue meanwhile; m_busy covers the gap.
        lock.unlock();
        m_hash.update(piece);
        lock.lock();
        m_busy = false;
        m_spare.push_back(std::move(piece));
        m_changed.notify_all();
    }
}

}  // namespace orlix::updater
