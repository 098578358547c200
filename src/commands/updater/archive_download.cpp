#include "commands/updater/archive_download.hpp"

#include <optional>

#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/background_digest.hpp"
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

std::string mismatch_text(std::string_view version) {
    std::string text = "The download of v";
    text.append(version).append(" does not match the catalogue.");
    return text;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Before the request: room for the archive, for what installing it adds and
// for the reserve every download keeps. A query that fails says nothing.
Status check_room_for_step(const ArchiveFacts& facts, const StagedFile& staged, const platform::DiskSpace& disk) {
    if (!facts.size || !facts.growth) return Ok{};
    const std::uint64_t needed = saturating_add(saturating_add(*facts.size, *facts.growth), kept_free_bytes);
    auto available = disk.available_bytes(staged.install_root.path());
    if (!available || *available >= needed) return Ok{};
    return fail(not_enough_space_text(needed, *available));
}

// What the catalogue promises of the body, when it promises both its length
// and its digest: the body is hashed as it arrives and ends at that length.
class ExpectedBody {
public:
    explicit ExpectedBody(const ArchiveFacts& facts) {
        if (!facts.size || !facts.sha256) return;
        m_size = *facts.size;
        m_sha256 = *facts.sha256;
        m_digest.emplace();
    }

    bool exceeds(std::uint64_t length) const { return m_digest && length > m_size; }
    void add(std::span<const std::uint8_t> chunk) {
        if (m_digest) m_digest->update(chunk);
    }
    // After the last byte: the whole body is what was promised.
    bool matches(std::uint64_t length) { return !m_digest || (length == m_size && m_digest->finish() == m_sha256); }

private:
    std::uint64_t m_size = 0;
    std::string m_sha256;
    std::optional<BackgroundDigest> m_digest;  // none: nothing promised
};

std::string status_failure_text(long status, const std::string& url) {
    std::string text = "HTTP ";
    text.append(std::to_string(status)).append(" ").append(net::reason_phrase(status)).append(" fetching ").append(url);
    return text;
}

// The state of one download between the HTTP client's callbacks.
class StagedDownload {
public:
    StagedDownload(const PlanItem& item, const StagedFile& staged, EventSink& events, const platform::DiskSpace& disk)
        : m_staged(staged), m_events(events), m_disk(disk), m_message(downloading_message(item.version)), m_url(item.url),
          m_version(item.version), m_expected(item.facts) {}

    net::Flow on_head(const net::ResponseHead& head) {
        if (!is_success_status(head.status)) return stop(fail(status_failure_text(head.status, m_url)));
        m_total = head.content_length.value_or(0);
        if (head.content_length && m_expected.exceeds(*head.content_length)) return stop_mismatch();
        // The announced length is judged before anything is created.
        ask_free_space();
        if (m_room && m_total > *m_room) return stop(fail(not_enough_space_to_download_text));
        auto staging = m_staged.install_root.make_directories(m_staged.staging_name);
        if (!staging) return stop(staging.failure());
        auto file = staging->create_file(m_staged.file_name);
        if (!file) return stop(file.failure());
        m_file.emplace(std::move(file.value()));
        m_staging.emplace(std::move(*staging));
        return net::Flow::Continue;
    }

    net::Flow on_chunk(std::span<const std::uint8_t> chunk) {
        // Not a byte past the promised length reaches the disk.
        if (m_expected.exceeds(m_progress + chunk.size())) return stop_mismatch();
        m_expected.add(chunk);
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
    // HTTP client's, then closing the file. A body that is not the
    // catalogue's leaves no staged file behind.
    Status finish(const net::HttpResult<net::ResponseHead>& exchange) {
        if (m_mismatch) return discard();
        if (m_failure) return *m_failure;
        if (!exchange.ok()) return fail(exchange.error().text);
        if (!m_file) return fail("HTTP response without a head for " + m_url);
        if (auto closed = m_file->close(); !closed) return closed;
        if (!m_expected.matches(m_progress)) return discard();
        return Ok{};
    }

private:
    net::Flow stop_mismatch() {
        m_mismatch = true;
        return stop(fail(mismatch_text(m_version)));
    }

    Status discard() {
        if (m_file) (void)m_file->close();
        m_file.reset();
        if (m_staging) (void)m_staging->remove_file(m_staged.file_name);
        return fail(mismatch_text(m_version));
    }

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
    const std::string& m_version;
    ExpectedBody m_expected;
    bool m_mismatch = false;
    std::optional<platform::DirHandle> m_staging;  // where the staged file was made
    std::optional<platform::OutputFile> m_file;
    std::optional<Failure> m_failure;
    std::uint64_t m_progress = 0;
    std::uint64_t m_total = 0;
    std::optional<std::uint64_t> m_room;  // none: the file system could not say
    std::uint64_t m_since_asked = 0;      // bytes written since the file system was last asked
};

}  // namespace

Status download_archive(const PlanItem& item, const StagedFile& staged, const CommandContext& context) {
    if (auto room = check_room_for_step(item.facts, staged, context.platform.disk_space); !room) return room;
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
