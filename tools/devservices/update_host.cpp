/*
 * Registers two GET routes whose handlers read from disk at request time, so a replaced manifest
 * or package is served without a restart. Each handler captures its own copy of the directory
 * path.
 */
#include "tools/devservices/update_host.hpp"

#include <fstream>
#include <sstream>

#include "tools/devservices/content_store.hpp"
#include "tools/devservices/http_replies.hpp"

namespace orlix::devservices {
namespace {

bool read_file(const std::filesystem::path& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return true;
}

}  // namespace

bool publishes_update(const std::filesystem::path& directory) {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception. The empty
    // check matters because an empty path joined with the name would look in the working
    // directory.
    return !directory.empty() && std::filesystem::is_regular_file(directory / "update.json", ec);
}

void add_update_routes(httplib::Server& server, const std::filesystem::path& directory) {
    server.Get("/update.json", [directory](const httplib::Request&, httplib::Response& response) {
        std::string manifest;
        if (!publishes_update(directory) || !read_file(directory / "update.json", manifest)) {
            response.status = 204;
            return;
        }
        response.set_content(manifest, "application/json");
    });
    // Packages and signatures beside the manifest.
    server.Get(R"(/packages/([^/]+))", [directory](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        std::string body;
        // The name comes from the request, so it must pass safe_file_name before it becomes part
        // of a path.
        if (directory.empty() || !safe_file_name(name) || !read_file(directory / "packages" / name, body)) {
            reply_json(response, 404, {{"error", "Not found."}});
            return;
        }
        response.set_content(body, "application/octet-stream");
    });
}

}  // namespace orlix::devservices
