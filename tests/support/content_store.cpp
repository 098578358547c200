/*
 * Serves a catalogue, archives and signatures from state that a test may change while the server
 * runs. The setters and the route handlers, which run on the server's threads, meet in one
 * mutex-guarded Shared object. Files are stored as handlers, so fixed bytes and a test's own
 * behaviour take the same path: record the request, look up the name, then answer or give a 404.
 */
#include "support/content_store.hpp"

#include <nlohmann/json.hpp>

#include <random>

namespace orlix::test {
namespace {

bool asks_for_fresh(const httplib::Request& request) {
    return request.get_header_value("Cache-Control") == "no-cache";
}

std::string recorded_path(const httplib::Request& request, const std::string& prefix) {
    // The routes are registered below the prefix, so the path is at least that long: with "/s1",
    // "/s1/windows/a.zip" is recorded as "/windows/a.zip".
    std::string path = request.path.substr(prefix.size());
    if (asks_for_fresh(request)) path += " (no-cache)";
    return path;
}

}  // namespace

ContentStore::ContentStore(std::string prefix) : m_prefix(std::move(prefix)), m_shared(std::make_shared<Shared>()) {
    // The handlers hold the state through their own shared pointer instead of `this`, so they stay
    // valid if the store object is moved.
    auto shared = m_shared;
    const std::string at = m_prefix;
    m_server = std::make_unique<HttpsTestServer>([shared, at](httplib::Server& server) {
        server.Get(at + "/version-history.json", [shared, at](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(shared->mutex);
            shared->requested_paths.push_back(recorded_path(request, at));
            // Until a fresh catalogue has been set, a no-cache request gets the ordinary one.
            const bool fresh = asks_for_fresh(request) && shared->fresh_catalogue;
            response.set_content(fresh ? *shared->fresh_catalogue : shared->catalogue, "application/json");
        });
        // The pointer to member picks the map, so archives and signatures share one lookup.
        const auto serve_from = [shared, at](std::map<std::string, Handler> Shared::*files) {
            return [shared, at, files](const httplib::Request& request, httplib::Response& response) {
                // The handler is copied out under the lock and run after its release. A slow one
                // then holds up no other request, and one that calls back into the store does not
                // deadlock on the non-recursive mutex.
                Handler handler;
                {
                    std::lock_guard lock(shared->mutex);
                    shared->requested_paths.push_back(recorded_path(request, at));
                    const auto found = ((*shared).*files).find(request.matches[1].str());
                    if (found != ((*shared).*files).end()) handler = found->second;
                }
                if (!handler) {
                    response.status = 404;
                    response.set_content("<html>Not Found</html>", "text/html");
                    return;
                }
                handler(request, response);
            };
        };
        // The group takes the whole rest of the path, slashes included, as the key into the map.
        server.Get(at + R"(/windows/(.+))", serve_from(&Shared::archives));
        server.Get(at + R"(/signatures/(.+))", serve_from(&Shared::signatures));
    });
}

void ContentStore::set_catalogue(std::string body) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->catalogue = std::move(body);
}

void ContentStore::set_fresh_catalogue(std::string body) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->fresh_catalogue = std::move(body);
}

void ContentStore::put_archive(const std::string& file_name, std::string bytes) {
    // Each request copies the handler; with the bytes behind a shared pointer that copy does not
    // duplicate a large archive.
    auto shared_bytes = std::make_shared<std::string>(std::move(bytes));
    put_handler(file_name, [shared_bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(*shared_bytes, "application/zip");
    });
}

void ContentStore::put_handler(const std::string& file_name, Handler handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->archives[file_name] = std::move(handler);
}

void ContentStore::put_signature(const std::string& file_name, std::string bytes) {
    auto shared_bytes = std::make_shared<std::string>(std::move(bytes));
    put_signature_handler(file_name, [shared_bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(*shared_bytes, "application/octet-stream");
    });
}

void ContentStore::put_signature_handler(const std::string& file_name, Handler handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->signatures[file_name] = std::move(handler);
}

std::vector<std::string> ContentStore::requested_paths() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requested_paths;
}

std::string unique_store_prefix() {
    std::random_device random;
    std::uniform_int_distribution<std::uint64_t> digits;
    // "/s", 16 hex digits and the terminating zero need 19 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "/s%016llx", static_cast<unsigned long long>(digits(random)));
    return text;
}

std::string catalogue_json(const std::string& latest, const std::string& base,
                           const std::vector<std::vector<std::string>>& steps) {
    nlohmann::ordered_json versions = nlohmann::ordered_json::array();
    for (const auto& step : steps) {
        nlohmann::ordered_json entry = {{"version", step.at(0)}, {"type", step.at(1)}};
        // A step needs a version and a type, as at() throws without them; a missing third element
        // counts the same as an empty one.
        if (step.size() > 2 && !step[2].empty()) entry["previousVersion"] = step[2];
        versions.push_back(entry);
    }
    return nlohmann::ordered_json{{"latestVersion", latest}, {"currentBase", base}, {"versions", versions}}.dump();
}

}  // namespace orlix::test
