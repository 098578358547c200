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

std::string status_failure_text(long status, const std::string& url) {
    std::string text = "HTTP ";
    text.append(std::to_string(status)).append(" ").append(net::reason_phrase(status)).append(" fetching ").append(url);
    return text;
}

// The state of one download between the HTTP client's callbacks.
class StagedDownload {
public:
    StagedDownload(const PlanItem& item, const StagedFile& staged, EventSink& events)
        : m_staged(staged), m_events(events), m_message(downloading_message(item.version)), m_url(item.url) {}

    net::Flow on_head(const net::ResponseHead& head) {
        if (!is_success_status(head.status)) return stop(fail(status_failure_text(head.status, m_url)));
        m_total = head.content_length.value_or(0);
        auto staging = m_staged.install_root.make_directories(m_staged.staging_name);
        if (!staging) return stop(staging.failure());
        auto file = staging->create_file(m_staged.file_name);
        if (!file) return stop(file.failure());
        m_file.emplace(std::move(file.value()));
        return net::Flow::Continue;
    }

    net::Flow on_chunk(std::span<const std::uint8_t> chunk) {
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
    net::Flow stop(Failure failure) {
        m_failure = std::move(failure);
        return net::Flow::Stop;
    }

    const StagedFile& m_staged;
    EventSink& m_events;
    const std::string m_message;
    const std::string& m_url;
    std::optional<platform::OutputFile> m_file;
    std::optional<Failure> m_failure;
    std::uint64_t m_progress = 0;
    std::uint64_t m_total = 0;
};

}  // namespace

Status download_archive(const PlanItem& item, const StagedFile& staged, const CommandContext& context) {
    StagedDownload download(item, staged, context.events);
    net::StreamHandlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) { return download.on_head(head); };
    handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) { return download.on_chunk(chunk); };

    net::Request request;
    request.url = item.url;
    const auto exchange = net::stream(request, net::client_options(context.settings), handlers);
    return download.finish(exchange);
}

}  // namespace orlix::updater
