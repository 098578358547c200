/*
 * Passes text from callers to one writing thread through m_pending, which the mutex guards
 * together with both flags. queue() appends and wakes run(), which swaps the whole buffer out and
 * writes it unlocked, so callers do not wait for the stream.
 */
#include "tools/invoke/background_line_writer.hpp"

namespace orlix::invoke {

BackgroundLineWriter::BackgroundLineWriter(std::FILE* out) : m_out(out), m_thread([this] { run(); }) {}

BackgroundLineWriter::~BackgroundLineWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void BackgroundLineWriter::queue(std::string line) {
    {
        std::lock_guard lock(m_mutex);
        m_pending += line;
    }
    m_wake.notify_one();
}

void BackgroundLineWriter::drain() {
    std::unique_lock lock(m_mutex);
    // m_pending is already empty while its text is still being written, so m_writing has to be
    // checked too.
    m_written.wait(lock, [this] { return m_pending.empty() && !m_writing; });
}

void BackgroundLineWriter::run() {
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_pending.empty() || m_stopping; });
        // Testing m_pending rather than m_stopping makes the destructor write out queued text
        // before the join returns.
        if (m_pending.empty()) return;  // stopping, everything written
        batch.clear();
        batch.swap(m_pending);
        m_writing = true;
        lock.unlock();
        // Whatever piled up while the last write blocked goes out in one write.
        std::fwrite(batch.data(), 1, batch.size(), m_out);
        std::fflush(m_out);
        lock.lock();
        m_writing = false;
        if (m_pending.empty()) m_written.notify_all();
    }
}

}  // namespace orlix::invoke
