/*
 * Serves a version catalogue and named archives from memory, which tests can change while the
 * server runs. The constructor registers two GET routes, and the setters and routes meet in one
 * Shared block guarded by its mutex. put_archive goes through put_handler with a fixed reply, so
 * both fill the same map, and a later call for a name replaces the earlier one. catalogue_json
 * touches no state; it builds a body fit for set_catalogue.
 */
#include "support/content_store.hpp"

#include <nlohmann/json.hpp>

namespace orlix::test {

ContentStore::ContentStore() : m_shared(std::make_shared<Shared>()) {
    // The routes capture this shared_ptr by value, so the state lives as long as they do.
    auto shared = m_shared;
    m_server = std::make_unique<HttpsTestServer>([shared](httplib::Server& server) {
        server.Get("/version-history.json", [shared](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(shared->mutex);
            shared->requested_paths.push_back(request.path);
            response.set_content(shared->catalogue, "application/json");
        });
        server.Get(R"(/windows/(.+))", [shared](const httplib::Request& request, httplib::Response& response) {
            // Copied under the lock but called after its release, so a handler may block or call
            // back into the store without a deadlock.
            Handler handler;
            {
                std::lock_guard lock(shared->mutex);
                shared->requested_paths.push_back(request.path);
                const auto found = shared->archives.find(request.matches[1].str());
                if (found != shared->archives.end()) handler = found->second;
            }
            if (!handler) {
                response.status = 404;
                response.set_content("<html>Not Found</html>", "text/html");
                return;
            }
            handler(request, response);
        });
    });
}

void ContentStore::set_catalogue(std::string body) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->catalogue = std::move(body);
}

void ContentStore::put_archive(const std::string& file_name, std::string bytes) {
    // Copying the handler for a request copies only this pointer, not the archive bytes.
    auto shared_bytes = std::make_shared<std::string>(std::move(bytes));
    put_handler(file_name, [shared_bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(*shared_bytes, "application/zip");
    });
}

void ContentStore::put_handler(const std::string& file_name, Handler handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->archives[file_name] = std::move(handler);
}

std::vector<std::string> ContentStore::requested_paths() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requested_paths;
}

std::string catalogue_json(const std::string& latest, const std::string& base,
                           const std::vector<std::vector<std::string>>& steps) {
    nlohmann::ordered_json versions = nlohmann::ordered_json::array();
    for (const auto& step : steps) {
        nlohmann::ordered_json entry = {{"version", step.at(0)}, {"type", step.at(1)}};
        // {"1.1", "patch", "1.0"} gets a previousVersion; {"1.0", "base"} and {"1.0", "base", ""}
        // do not. Fewer than two fields make at() throw.
        if (step.size() > 2 && !step[2].empty()) entry["previousVersion"] = step[2];
        versions.push_back(entry);
    }
    return nlohmann::ordered_json{{"latestVersion", latest}, {"currentBase", base}, {"versions", versions}}.dump();
}

}  // namespace orlix::test
