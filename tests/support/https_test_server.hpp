#pragma once
// A real HTTPS server on 127.0.0.1 for tests, with a certificate authority made
// at test time. Routes are given at construction; every request is recorded.

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"

namespace orlix::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
};

class HttpsTestServer {
public:
    explicit HttpsTestServer(const std::function<void(httplib::Server&)>& routes);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    std::string url() const;  // https://127.0.0.1:<port>, no trailing slash
    const std::filesystem::path& ca_file() const { return m_certificates.ca_certificate; }
    std::vector<RecordedRequest> requests() const;

    // Settings that address this server for every service and trust its CA.
    Settings settings() const;

private:
    TempDir m_dir;
    TestCertificates m_certificates;
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

// Answers with `body` declared as `declared_length` bytes, sends `sent` of them
// and then drops the connection.
void respond_and_drop(httplib::Response& response, std::string body, std::size_t sent);

// Answers with the body in chunked encoding, so there is no Content-Length.
void respond_chunked(httplib::Response& response, std::string body, std::size_t chunk_size = 1024);

// A URL on 127.0.0.1 where nothing listens.
std::string refused_url();

}  // namespace orlix::test
