#pragma once
// The decoding stage of extraction: reads the archive's entries in order,
// decodes and checks each one, and fills the ring's blocks with markers and
// data for the writing stage. Runs on a thread of its own; touches no file
// but the archive.

#include <thread>

#include "commands/updater/block_ring.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::updater {

// Fills the ring until the last entry or the first failure of the reader
// (which becomes the last block's failure), or until the writing side stops
// the ring. Never throws: an exception becomes the failure
// "extraction task failed: <what>".
void decode_entries(zip::ZipArchive& archive, BlockRing& ring);

// decode_entries on a thread of its own for as long as this lives. The end
// stops the ring, should the writing side have given up early, and waits for
// the thread; the archive and the ring must outlive it.
class DecodingThread {
public:
    DecodingThread(zip::ZipArchive& archive, BlockRing& ring)
        : m_ring(ring), m_thread([&archive, &ring] { decode_entries(archive, ring); }) {}
    ~DecodingThread() {
        m_ring.stop();
        m_thread.join();
    }
    DecodingThread(const DecodingThread&) = delete;
    DecodingThread& operator=(const DecodingThread&) = delete;

private:
    BlockRing& m_ring;
    std::thread m_thread;
};

}  // namespace orlix::updater
