#pragma once
// A plain TCP listener on 127.0.0.1 that accepts connections, reads what
// arrives and answers nothing: the stand-in for an http:// target that must
// never be reached. It counts the connections and the bytes that arrived.

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace orlix::test {

class PlainListener {
public:
    PlainListener();
    ~PlainListener();
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;

    std::string url() const;  // http://127.0.0.1:<port>, no trailing slash
    int port() const { return m_port; }
    std::size_t connections() const { return m_connections.load(); }
    std::size_t bytes_received() const { return m_bytes.load(); }

private:
    void run();

    int m_socket = -1;
    int m_port = 0;
    int m_stop_pipe[2] = {-1, -1};
    std::atomic<std::size_t> m_connections{0};
    std::atomic<std::size_t> m_bytes{0};
    std::thread m_thread;
};

}  // namespace orlix::test
