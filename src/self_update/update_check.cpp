/*
 * Asks the configured endpoints one after another for a manifest and decides whether it offers a
 * newer launcher. Each reply is reduced to an EndpointAnswer, so the loop only has to stop or go
 * on. A manifest or a "no update" reply settles the matter, while failures are gathered into one
 * message. The decision itself makes no requests, and a resulting offer can be turned into JSON
 * for the front end.
 */
#include "self_update/update_check.hpp"

#include "net/status_text.hpp"

namespace orlix::self_update {
namespace {

// A manifest is a few hundred bytes; a larger body is not read on.
constexpr std::size_t max_manifest_bytes = 1u << 20;

// What one endpoint gave: a manifest, a definite "no update", or a failure.
struct EndpointAnswer {
    // The manifest is set only for Manifest, and the failure text is filled only for Failed.
    enum class Kind { Manifest, NoUpdate, Failed } kind;
    std::optional<Manifest> manifest;
    std::string failure;
};

EndpointAnswer failed(std::string text) { return {EndpointAnswer::Kind::Failed, std::nullopt, std::move(text)}; }

EndpointAnswer ask_endpoint(const std::string& url, const UpdateConfig& config) {
    if (!is_https_url(url)) return failed("update endpoint is not https: " + url);

    net::Request request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", user_agent()}};
    auto response = net::fetch(request, config.client, max_manifest_bytes);
    if (!response.ok()) return failed(response.error().text);

    const long status = response.value().head.status;
    // Must come before the range test: 204 lies within 200 to 299, so its reply would otherwise go
    // on to be parsed as a manifest.
    if (status == 204) return {EndpointAnswer::Kind::NoUpdate, std::nullopt, {}};
    if (status < 200 || status > 299) {
        return failed("update endpoint " + url + " answered " + std::to_string(status) + " " +
                      std::string(net::reason_phrase(status)));
    }
    auto manifest = parse_manifest(response.value().body);
    if (!manifest) return failed(manifest.error());
    return {EndpointAnswer::Kind::Manifest, std::move(*manifest), {}};
}

}  // namespace

Result<std::optional<UpdateOffer>> decide_update(Manifest manifest, std::string_view running_version,
                                                 std::span<const std::string_view> platform_keys) {
    const auto running = parse_semantic_version(running_version);
    if (!running) return running.failure();
    // Decided before a package is chosen, so a manifest that is not newer gives no offer even if
    // it has no package for this platform.
    if (!is_newer_than(manifest, *running)) return std::optional<UpdateOffer>();
    auto package = choose_package(manifest, platform_keys);
    if (!package) return package.failure();
    return std::optional<UpdateOffer>(UpdateOffer{std::string(running_version), std::move(manifest), std::move(*package)});
}

Result<std::optional<UpdateOffer>> check_for_update(const UpdateConfig& config) {
    std::string failures;
    for (const auto& endpoint : config.endpoints) {
        auto answer = ask_endpoint(endpoint, config);
        if (answer.kind == EndpointAnswer::Kind::NoUpdate) return std::optional<UpdateOffer>();
        if (answer.kind == EndpointAnswer::Kind::Manifest) {
            // The first valid manifest is final. Later endpoints are not asked, even if this one
            // is not newer or decide_update fails.
            return decide_update(std::move(*answer.manifest), config.running_version, config.platform_keys);
        }
        if (!failures.empty()) failures += "; ";
        failures += answer.failure;
    }
    // With an empty endpoint list the loop never runs, and the message would otherwise end without
    // a reason.
    if (failures.empty()) failures = "no endpoints are configured";
    return fail("no update endpoint gave a valid manifest: " + failures);
}

// The rid is supplied by the caller and passed through unchanged. The date and body keys are
// present even when the manifest lacks them.
Json describe_offer(const UpdateOffer& offer, std::uint64_t rid) {
    const auto& manifest = offer.manifest;
    Json handle = Json::object();
    handle["rid"] = rid;
    handle["currentVersion"] = offer.current_version;
    handle["version"] = manifest.version_text;
    handle["date"] = manifest.pub_date ? Json(*manifest.pub_date) : Json(nullptr);
    handle["body"] = manifest.notes ? Json(*manifest.notes) : Json(nullptr);
    handle["rawJson"] = manifest.raw;
    return handle;
}

}  // namespace orlix::self_update
