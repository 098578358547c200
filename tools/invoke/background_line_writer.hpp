#pragma once
// Writes lines to a stream from a thread of its own, in the order they were
// queued. A download emits an event for every received piece from inside the
// transfer; if the reader of stdout is slow, a blocking write there would
// stall the socket. Queuing never blocks: the lines wait in memory instead.

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace orlix::invoke {

class BackgroundLineWriter {
public:
    explicit BackgroundLineWriter(std::FILE* out);
    ~BackgroundLineWriter();
    BackgroundLineWriter(const BackgroundLineWriter&) = delete;
    BackgroundLineWriter& operator=(const BackgroundLineWriter&) = delete;

    // Queues one line (with its newline); safe from any thread.
    void queue(std::string line);
    // Returns once every line queued before the call is written and flushed.
    void drain();

private:
    void run();

    std::FILE* m_out;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::string m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace orlix::invoke
