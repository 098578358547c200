#pragma once
// The content store: the catalogue and the game's archives, read from a
// directory made by orlix-publish (tools/sample-game/publish_sample_game.py).
//   GET /version-history.json
//   GET /signatures/<sha256 hex>.minisig   the catalogue's signature, when the store is signed
//   GET /windows/<version>.<kind>.zip
// Archives are streamed with a Content-Length. For trying the launcher's
// progress display and its failure paths, the bodies can be slowed down, or
// stopped after some bytes while the connection stays open (a stall).

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace orlix::devservices {

struct ContentOptions {
    std::filesystem::path directory;
    std::uint64_t bytes_per_second = 0;  // 0: as fast as the connection goes
    std::uint64_t stall_after = 0;       // 0: never; else bytes sent before an archive stalls
};

class ContentStore {
public:
    explicit ContentStore(ContentOptions options);

    void add_routes(httplib::Server& server);

    // Releases stalled and slowed bodies so the server can stop promptly.
    void begin_shutdown() { m_stopping = true; }

    bool has_catalogue() const;
    // A signed store holds the folder signatures/ beside its catalogue.
    bool is_signed() const;
    const ContentOptions& options() const { return m_options; }

private:
    void serve_file(const std::filesystem::path& path, const char* content_type, httplib::Response& response);

    ContentOptions m_options;
    std::atomic<bool> m_stopping{false};
};

// True for a file name that stays inside its directory: no separators, no "..".
bool safe_file_name(const std::string& name);

}  // namespace orlix::devservices
