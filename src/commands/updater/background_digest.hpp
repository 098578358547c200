#pragma once
// The SHA-256 of a download, computed on a thread of its own while the body
// keeps arriving: hashing on the receiving thread would hold up every chunk
// (bench/download: +18 % of the wall time of a 1 GB install, against +3 %
// this way). The bytes are copied once into a small ring of blocks, all the
// memory it takes; when the hash falls behind, update() waits for a block.
//
// One thread feeds it (update, finish); the hashing thread is its own.

#include <cstdint>
#include <span>
#include <string>
#include <thread>

#include "base/sha256.hpp"
#include "commands/updater/block_ring.hpp"

namespace orlix::updater {

class BackgroundDigest {
public:
    BackgroundDigest();
    // Ends the hashing thread, whether or not finish() was called.
    ~BackgroundDigest();
    BackgroundDigest(const BackgroundDigest&) = delete;
    BackgroundDigest& operator=(const BackgroundDigest&) = delete;

    void update(std::span<const std::uint8_t> bytes);

    // Lower-case hex of the digest of everything given; waits for the
    // hashing thread to catch up. Call once.
    std::string finish();

private:
    void hash_blocks();
    void hand_over_last();

    BlockRing m_ring;
    Block* m_filling = nullptr;  // the block update() writes into
    bool m_finished = false;
    Sha256 m_hash;  // the hashing thread's alone until it ends
    std::thread m_thread;
};

}  // namespace orlix::updater
