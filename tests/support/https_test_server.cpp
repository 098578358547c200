#include "support/https_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace orlix::test {

HttpsTestServer::HttpsTestServer(const std::function<void(httplib::Server&)>& routes)
    : m_certificates(make_test_certificates(m_dir.path())) {
    m_server = std::make_unique<httplib::SSLServer>(m_certificates.server_certificate.c_str(),
                                                    m_certificates.server_key.c_str());
    if (!m_server->is_valid()) throw std::runtime_error("test server: TLS setup failed");
    // httplib gives a client 5 s from accept to its request, shorter than the
    // launcher's own patience (30 s to connect, 30 s of stall). A Windows
    // subject under Wine in a freshly started wineserver, on a loaded machine,
    // can take longer between connecting and sending (TLS setup, certificate
    // check through crypt32), and the server then hung up on it: the case
    // failed with "error sending request". The server waits as long as any
    // client would.
    m_server->set_read_timeout(std::chrono::seconds(60));
    m_server->set_write_timeout(std::chrono::seconds(60));
    routes(*m_server);
    // Recorded once the handler has run but before the reply goes out: a client
    // that has its answer may look at the record at once.
    m_server->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({request.method, request.path, request.headers, request.body});
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("test server: bind failed");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsTestServer::~HttpsTestServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string HttpsTestServer::url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

std::vector<RecordedRequest> HttpsTestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

Settings HttpsTestServer::settings() const {
    Settings settings;
    settings.account_url = url();
    settings.content_url = url();
    settings.update_url = url() + "/update.json";
    settings.ca_file = ca_file().string();
    return settings;
}

void respond_and_drop(httplib::Response& response, std::string body, std::size_t sent) {
    auto shared = std::make_shared<std::string>(std::move(body));
    const std::size_t length = shared->size();
    response.set_content_provider(length, "application/octet-stream",
                                  [shared, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= sent) return false;  // drop the connection
                                      sink.write(shared->data() + offset, sent - offset);
                                      return true;
                                  });
}

void respond_chunked(httplib::Response& response, std::string body, std::size_t chunk_size) {
    auto shared = std::make_shared<std::string>(std::move(body));
    response.set_chunked_content_provider("application/octet-stream",
                                          [shared, chunk_size](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= shared->size()) {
                                                  sink.done();
                                                  return true;
                                              }
                                              const std::size_t n = std::min(chunk_size, shared->size() - offset);
                                              sink.write(shared->data() + offset, n);
                                              return true;
                                          });
}

std::string refused_url() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    ::close(fd);  // bound but never listened: connections are refused
    return "https://127.0.0.1:" + std::to_string(port);
}

}  // namespace orlix::test
