/*
 * Serves the catalogue, its signatures and the zip archives from one directory over HTTP. The
 * routes turn a request path into a file path, and serve_file either answers 404 or hands the
 * server a callback that reads the body piece by piece. That callback applies the configured pace
 * and stall point and watches m_stopping, which begin_shutdown sets from another thread. The
 * handlers capture this, so the store must outlive the server it adds routes to.
 */
#include "tools/devservices/content_store.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tools/devservices/http_replies.hpp"

namespace orlix::devservices {
namespace {

// The most one callback reads, which bounds the memory held per transfer and sets the step in
// which pacing happens.
constexpr std::size_t kChunk = 16 * 1024;
constexpr auto kTick = std::chrono::milliseconds(50);

}  // namespace

// The archive route's pattern excludes only "/", so the backslash, a separator on Windows, is
// caught here. Any ".." is refused, even inside a name such as "a..zip".
bool safe_file_name(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

ContentStore::ContentStore(ContentOptions options) : m_options(std::move(options)) {}

bool ContentStore::has_catalogue() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(m_options.directory / "version-history.json", ec);
}

bool ContentStore::is_signed() const {
    std::error_code ec;
    return std::filesystem::is_directory(m_options.directory / "signatures", ec);
}

void ContentStore::add_routes(httplib::Server& server) {
    // Exactly 64 lower-case hex digits can match, so this name needs no safe_file_name check.
    server.Get(R"(/signatures/([0-9a-f]{64}\.minisig))", [this](const httplib::Request& request, httplib::Response& response) {
        serve_file(m_options.directory / "signatures" / std::string(request.matches[1]), "text/plain", response);
    });
    server.Get("/version-history.json", [this](const httplib::Request&, httplib::Response& response) {
        serve_file(m_options.directory / "version-history.json", "application/json", response);
    });
    server.Get(R"(/windows/([^/]+\.zip))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        if (!safe_file_name(name)) {
            reply_json(response, 404, {{"error", "Not found."}});
            return;
        }
        serve_file(m_options.directory / "windows" / name, "application/zip", response);
    });
}

void ContentStore::serve_file(const std::filesystem::path& path, const char* content_type,
                              httplib::Response& response) {
    // With an error_code, a missing file becomes a 404 instead of an exception.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        reply_json(response, 404, {{"error", "Not found."}});
        return;
    }
    // Shared, because the callback outlives this function and must be copyable, which a stream is
    // not.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    const std::uint64_t pace = m_options.bytes_per_second;
    const std::uint64_t stall_after = m_options.stall_after;
    response.set_content_provider(
        size, content_type,
        [this, file, pace, stall_after](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (stall_after > 0 && offset >= stall_after) {
                // Hold the connection open and send nothing, until the client gives up or we stop.
                while (!m_stopping && sink.is_writable()) std::this_thread::sleep_for(kTick);
                return false;
            }
            // With stall_after 20000, the first piece is 16384 bytes and the second is cut to
            // 3616, so the next call starts at 20000 and stalls.
            std::size_t want = std::min(length, kChunk);
            if (stall_after > 0) want = std::min<std::size_t>(want, stall_after - offset);
            std::vector<char> buffer(want);
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buffer.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(file->gcount());
            if (got == 0 || m_stopping) return false;
            // At 65536 bytes per second, a full 16384-byte piece waits 250000 microseconds, a
            // quarter of a second, before it is sent.
            if (pace > 0) std::this_thread::sleep_for(std::chrono::microseconds(got * 1'000'000 / pace));
            return sink.write(buffer.data(), got);
        });
}

}  // namespace orlix::devservices
