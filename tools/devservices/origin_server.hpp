#pragma once
// One HTTPS origin on 127.0.0.1: a TLS server with the development
// certificate, a one-line log per request (method, path, status; never bodies
// or headers, so no password or token is written), run on its own thread.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "tools/devservices/certificates.hpp"

namespace orlix::devservices {

enum class RequestLog { Off, On };

class OriginServer {
public:
    OriginServer(std::string name, const CertificateFiles& certificates, RequestLog log);
    ~OriginServer();
    OriginServer(const OriginServer&) = delete;
    OriginServer& operator=(const OriginServer&) = delete;

    httplib::Server& server() { return *m_server; }

    // Binds 127.0.0.1:`port` (0 picks a free one). Fails with a text naming the port.
    Status bind(int port);
    std::string url() const;  // https://127.0.0.1:<port>

    void start();
    void stop();  // ends open connections' handlers and joins the thread

private:
    std::string m_name;
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace orlix::devservices
