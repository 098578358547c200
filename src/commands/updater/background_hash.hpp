#pragma once
// SHA-256 on a thread of its own, so that checking what the delta road
// writes costs no time beside the writing: the caller hands over copies of
// its pieces and goes on, the thread hashes them in order. At most a few
// pieces wait at a time (the caller waits when they all do), so memory stays
// at a few MiB whatever the file's size.
//
// Used by one thread at a time; the hashing thread lives as long as the
// object.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "base/sha256.hpp"

namespace orlix::updater {

class BackgroundHash {
public:
    BackgroundHash();
    ~BackgroundHash();
    BackgroundHash(const BackgroundHash&) = delete;
    BackgroundHash& operator=(const BackgroundHash&) = delete;

    void update(std::span<const std::uint8_t> bytes);

    // Waits until every piece is hashed; the digest of all of them.
    std::array<std::uint8_t, 32> finish();

private:
    void run();
    void hand_over();

    static constexpr std::size_t most_waiting = 4;
    // Small pieces (8 KiB from a ZIP entry) are gathered first: one hand-over
    // per 512 KiB, few enough that the hashing thread hardly ever waits.
    static constexpr std::size_t piece_size = 512 << 10;
    std::vector<std::uint8_t> m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_waiting;
    std::vector<std::vector<std::uint8_t>> m_spare;
    bool m_busy = false;  // the thread holds a piece
    bool m_stopping = false;
    Sha256 m_hash;
    std::thread m_thread;
};

}  // namespace orlix::updater
