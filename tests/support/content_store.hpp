#pragma once
// A content store on the real HTTPS test server: the catalogue, archives
// below /windows/ and signatures below /signatures/, changeable between runs.
// Every request is recorded as it arrives, before the reply goes out, so a
// client that has its answer always finds its request in the record; one
// that asks with Cache-Control: no-cache is recorded with " (no-cache)".

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/https_test_server.hpp"

namespace orlix::test {

class ContentStore {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // `prefix` (letters and digits after a "/", or empty) is where the store
    // lies on the server: a store URL of its own, whose record a launcher
    // keeps apart from every other test's. Recorded paths leave it out.
    explicit ContentStore(std::string prefix = "");

    void set_catalogue(std::string body);
    // What a request with Cache-Control: no-cache gets, as the store behind a
    // lagging edge would answer: `body` from now on, the other one otherwise.
    void set_fresh_catalogue(std::string body);
    // Serves `bytes` at "/signatures/<file_name>".
    void put_signature(const std::string& file_name, std::string bytes);
    // Answers "/signatures/<file_name>" with a handler of the test's own.
    void put_signature_handler(const std::string& file_name, Handler handler);
    // Serves `bytes` at "/windows/<file_name>" with a Content-Length.
    void put_archive(const std::string& file_name, std::string bytes);
    // Answers "/windows/<file_name>" with a handler of the test's own.
    void put_handler(const std::string& file_name, Handler handler);

    std::string url() const { return m_server->url() + m_prefix; }
    Settings settings() const { return m_server->settings(); }
    const HttpsTestServer& server() const { return *m_server; }
    std::vector<std::string> requested_paths() const;

private:
    struct Shared {
        std::mutex mutex;
        std::string catalogue;
        std::optional<std::string> fresh_catalogue;
        std::map<std::string, Handler> archives;
        std::map<std::string, Handler> signatures;
        std::vector<std::string> requested_paths;
    };
    std::string m_prefix;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<HttpsTestServer> m_server;
};

// A prefix no other store of this machine uses ("/s<random hex>").
std::string unique_store_prefix();

// A catalogue document: latestVersion, currentBase and the steps as
// {version, type, previousVersion} ("" previousVersion leaves the key out).
std::string catalogue_json(const std::string& latest, const std::string& base,
                           const std::vector<std::vector<std::string>>& steps);

}  // namespace orlix::test
