#pragma once
// A content store on the real HTTPS test server: the catalogue and archives
// below /windows/, changeable between runs. Every request is recorded as it
// arrives, before the reply goes out, so a client that has its answer always
// finds its request in the record.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/https_test_server.hpp"

namespace orlix::test {

class ContentStore {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    ContentStore();

    void set_catalogue(std::string body);
    // Serves `bytes` at "/windows/<file_name>" with a Content-Length.
    void put_archive(const std::string& file_name, std::string bytes);
    // Answers "/windows/<file_name>" with a handler of the test's own.
    void put_handler(const std::string& file_name, Handler handler);

    std::string url() const { return m_server->url(); }
    Settings settings() const { return m_server->settings(); }
    const HttpsTestServer& server() const { return *m_server; }
    std::vector<std::string> requested_paths() const;

private:
    struct Shared {
        std::mutex mutex;
        std::string catalogue;
        std::map<std::string, Handler> archives;
        std::vector<std::string> requested_paths;
    };
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<HttpsTestServer> m_server;
};

// A catalogue document: latestVersion, currentBase and the steps as
// {version, type, previousVersion} ("" previousVersion leaves the key out).
std::string catalogue_json(const std::string& latest, const std::string& base,
                           const std::vector<std::vector<std::string>>& steps);

}  // namespace orlix::test
