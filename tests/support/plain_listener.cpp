/*
 * One background thread polls a stop pipe, the listening socket and the open clients, counting
 * connections and bytes as they come. The port is bound and listening before the thread starts, so
 * a client can connect as soon as the constructor returns. The counters are atomic because tests
 * read them while the thread runs.
 */
#include "support/plain_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace orlix::test {

PlainListener::PlainListener() {
    if (::pipe(m_stop_pipe) != 0) throw std::runtime_error("plain listener: pipe failed");
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 16) != 0) {
        throw std::runtime_error("plain listener: bind failed");
    }
    // The address was bound with port 0, so the kernel picked a free one; this asks which.
    socklen_t size = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

PlainListener::~PlainListener() {
    (void)::write(m_stop_pipe[1], "x", 1);
    // The byte in the pipe has woken the poll, which has no timeout. Joining before the closes
    // keeps run() off closed descriptors.
    m_thread.join();
    ::close(m_socket);
    ::close(m_stop_pipe[0]);
    ::close(m_stop_pipe[1]);
}

std::string PlainListener::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void PlainListener::run() {
    std::vector<int> clients;
    for (;;) {
        // Rebuilt each round in a fixed order: pipe at 0, listener at 1, clients from 2. A client
        // accepted in this round is watched from the next.
        std::vector<pollfd> watched{{m_stop_pipe[0], POLLIN, 0}, {m_socket, POLLIN, 0}};
        for (const int client : clients) watched.push_back({client, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents != 0) break;
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++m_connections;
                clients.push_back(client);
            }
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(watched[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                m_bytes += static_cast<std::size_t>(n);
                continue;
            }
            ::close(watched[i].fd);
            // The loop walks watched, so erasing from clients does not disturb it.
            std::erase(clients, watched[i].fd);
        }
    }
    for (const int client : clients) ::close(client);
}

}  // namespace orlix::test
