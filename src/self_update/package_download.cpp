/*
 * Streams a package into memory, reports its progress, and returns the bytes only after two
 * checks: the signature over them, then the release named in the trusted comment. The stream
 * handlers note in shared locals why they stopped a transfer, and download_package turns those
 * notes into failures once the stream has returned. Finished marks the end of the transfer, not
 * success: the checks come after it and can still fail the call.
 */
#include "self_update/package_download.hpp"

#include "net/status_text.hpp"
#include "base/minisign.hpp"
#include "self_update/release_comment.hpp"

namespace orlix::self_update {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

Failure too_large() { return fail("update package is larger than 512 MiB"); }

}  // namespace

Json started_message(std::optional<std::uint64_t> content_length) {
    return Json{{"event", "Started"}, {"data", {{"contentLength", content_length ? Json(*content_length) : Json(nullptr)}}}};
}

Json progress_message(std::size_t chunk_length) {
    return Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

Json finished_message() { return Json{{"event", "Finished"}}; }

Result<std::vector<std::uint8_t>> download_package(const PackageEntry& package, std::string_view version,
                                                   const UpdateConfig& config, const ProgressChannel& channel) {
    if (!is_https_url(package.url)) return fail("update package url is not https: " + package.url);

    net::Request request;
    request.url = package.url;
    request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent()}};

    std::vector<std::uint8_t> bytes;
    std::optional<long> refused_status;
    std::optional<std::uint64_t> content_length;
    bool started = false;
    bool oversized = false;
    // Sends Started at most once, on the first accepted chunk or after the stream. A refused
    // status or an oversized announced length therefore fails without any progress message.
    const auto start = [&] {
        if (started) return;
        started = true;
        channel(started_message(content_length));
    };

    net::StreamHandlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) {
        if (!is_success(head.status)) {
            refused_status = head.status;
            return net::Flow::Stop;
        }
        content_length = head.content_length;
        // The announced length is an early filter that spares a useless transfer. Exactly
        // 536,870,912 bytes still passes, and an absent length is left to the count in on_chunk.
        if (content_length && *content_length > max_package_bytes) {
            oversized = true;
            return net::Flow::Stop;
        }
        return net::Flow::Continue;
    };
    handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        // Tested before the append, so the buffer stays within the limit whatever length was
        // announced. With 536,870,000 bytes held, a chunk of 912 fits and one of 913 stops the
        // stream.
        if (bytes.size() + chunk.size() > max_package_bytes) {
            oversized = true;
            return net::Flow::Stop;
        }
        start();
        channel(progress_message(chunk.size()));
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return net::Flow::Continue;
    };

    auto head = net::stream(request, config.client, handlers);
    if (!head.ok()) return fail(head.error().text);
    if (refused_status) {
        return fail("Download request failed with status: " + std::to_string(*refused_status) + " " +
                    std::string(net::reason_phrase(*refused_status)));
    }
    if (oversized) return too_large();

    start();  // an empty body still announces itself before it finishes
    channel(finished_message());

    if (auto verified = verify_package(bytes, package.signature, config.public_key); !verified) return verified.failure();
    // Verified above, so it parses; its trusted comment is genuine.
    const auto signature = parse_signature(package.signature);
    if (!signature) return signature.failure();
    const std::string_view chosen_key = package.platform_key;
    // A package chosen by a platform key must name that key; one without a key may name any
    // configured key. The one-element span points at chosen_key, which must stay alive until the
    // check below.
    const auto keys = package.platform_key.empty() ? std::span<const std::string_view>(config.platform_keys)
                                                   : std::span<const std::string_view>(&chosen_key, 1);
    if (auto matches = check_release_comment(signature->trusted_comment, version, keys); !matches) return matches.failure();
    return bytes;
}

}  // namespace orlix::self_update
