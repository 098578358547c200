/*
 * Runs one TLS server on the loopback address, on a thread of its own. The order is construct,
 * bind, add routes that need the URL, start, then stop. Binding is separate from listening so that
 * a port conflict is reported to the caller before a thread exists.
 */
#include "tools/devservices/origin_server.hpp"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>

namespace orlix::devservices {

OriginServer::OriginServer(std::string name, const CertificateFiles& certificates, RequestLog log)
    : m_name(std::move(name)),
      m_server(std::make_unique<httplib::SSLServer>(certificates.server_certificate.c_str(),
                                                    certificates.server_key.c_str())) {
    // Without SO_REUSEPORT (which the library sets by default) a second instance
    // fails to bind instead of silently sharing the port with the first.
    m_server->set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (log == RequestLog::Off) return;
    // Capturing this is sound because the class cannot be copied or moved and owns the server.
    m_server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        std::fprintf(stdout, "[%s] %s %s -> %d\n", m_name.c_str(), request.method.c_str(), request.path.c_str(),
                     response.status);
        std::fflush(stdout);
    });
}

OriginServer::~OriginServer() { stop(); }

Status OriginServer::bind(int port) {
    // The constructor cannot return an error, so a certificate or key that failed to load shows up
    // here.
    if (!m_server->is_valid()) return fail(m_name + ": the TLS certificate or key cannot be loaded");
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port > 0) return Ok{};
        return fail(m_name + ": cannot bind a port on 127.0.0.1");
    }
    if (!m_server->bind_to_port("127.0.0.1", port))
        return fail(m_name + ": cannot listen on 127.0.0.1:" + std::to_string(port) + " (is it in use?)");
    m_port = port;
    return Ok{};
}

std::string OriginServer::url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

void OriginServer::start() {
    // Waits until the server is running, so that a stop() right afterwards finds a running server
    // to end.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void OriginServer::stop() {
    // Makes stop() harmless before start() and when repeated, as when the destructor follows an
    // explicit stop.
    if (!m_thread.joinable()) return;
    m_server->stop();
    m_thread.join();
}

}  // namespace orlix::devservices
