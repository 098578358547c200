#include "commands/updater/archive_download.hpp"

#include <optional>

#include "commands/updater/update_progress.hpp"
#include "net/client_options.hpp"
#include "net/http_client.hpp"
#include "net/status_text.hpp"
#include "platform/files.hpp"

namespace orlix::updater {
namespace {

bool is_success_status(long status) { return status >= 200 && status <= 299; }

// A download never leaves less than this free: the system and the game need
// room too, and an endless body must not fill the disk.
constexpr std::uint64_t kept_free_bytes = 64ull << 20;
// How much may be written between two questions to the file system, which
// others write to as well.
constexpr std::uint64_t free_space_recheck_bytes = 8ull << 20;

std::string status_failure_text(long status, const std::string& url) {
    std::string text = "HTTP ";
    text.append(std::to_string(status)).append(" ").append(net::reason_phrase(status)).append(" fetching ").append(url);
    return text;
}

// The state of one download between the HTTP client's callbacks.
class StagedDownload {
public:
    StagedDownload(const PlanItem& item, const StagedFile& staged, EventSink& events, const platform::DiskSpace& disk)
        : m_staged(staged), m_events(events), m_disk(disk), m_message(downloading_message(item.version)), m_url(item.url) {}

    net::Flow on_head(const net::ResponseHead& head) {
        if (!is_success_status(head.status)) return stop(fail(status_failure_text(head.status, m_url)));
        m_total = head.content_length.value_or(0);
        // The announced length is judged before anything is created.
        ask_free_space();
        if (m_room && m_total > *m_room) return stop(fail(not_enough_space_to_download_text));
        auto staging = m_staged.install_root.make_directories(m_staged.staging_name);
        if (!staging) return stop(staging.failure());
        auto file = staging->create_file(m_staged.file_name);
        if (!file) return stop(file.failure());
        m_file.emplace(std::move(file.value()));
        return net::Flow::Continue;
    }

    net::Flow on_chunk(std::span<const std::uint8_t> chunk) {
        if (m_room && (chunk.size() > *m_room || m_since_asked >= free_space_recheck_bytes)) ask_free_space();
        if (m_room && chunk.size() > *m_room) return stop(fail(not_enough_space_to_download_text));
        if (m_room) *m_room -= chunk.size();
        m_since_asked += chunk.size();
        if (auto written = m_file->write(chunk); !written) return stop(written.failure());
        m_progress += chunk.size();
        emit_progress(m_events, {"downloading", m_progress, m_total, m_message});
        return net::Flow::Continue;
    }

    // The outcome once the exchange is over: our own failure first, then the
    // HTTP client's, then closing the file.
    Status finish(const net::HttpResult<net::ResponseHead>& exchange) {
        if (m_failure) return *m_failure;
        if (!exchange.ok()) return fail(exchange.error().text);
        if (!m_file) return fail("HTTP response without a head for " + m_url);
        return m_file->close();
    }

private:
    // What may still be written before less than kept_free_bytes is left. A
    // query that fails says nothing about the room: the writes will tell.
    void ask_free_space() {
        m_since_asked = 0;
        auto available = m_disk.available_bytes(m_staged.install_root.path());
        if (!available) {
            m_room.reset();
            return;
        }
        m_room = *available > kept_free_bytes ? *available - kept_free_bytes : 0;
    }

    net::Flow stop(Failure failure) {
        m_failure = std::move(failure);
        return net::Flow::Stop;
    }

    const StagedFile& m_staged;
    EventSink& m_events;
    const platform::DiskSpace& m_disk;
    const std::string m_message;
    const std::string& m_url;
    std::optional<platform::OutputFile> m_file;
    std::optional<Failure> m_failure;
    std::uint64_t m_progress = 0;
    std::uint64_t m_total = 0;
    std::optional<std::uint64_t> m_room;  // none: the file system could not say
    std::uint64_t m_since_asked = 0;      // bytes written since the file system was last asked
};

}  // namespace

Status download_archive(const PlanItem& item, const StagedFile& staged, const CommandContext& context) {
    StagedDownload download(item, staged, context.events, context.platform.disk_space);
    net::StreamHandlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) { return download.on_head(head); };
    handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) { return download.on_chunk(chunk); };

    net::Request request;
    request.url = item.url;
    const auto exchange = net::stream(request, net::client_options(context.settings), handlers);
    return download.finish(exchange);
}

}  // namespace orlix::updater
