/*
 * Gets the catalogue by one of two paths, chosen by whether a content key is set. Without a key,
 * one download goes straight to the parser. With a key, an attempt downloads the bytes, hashes
 * them, requests the signature named by that hash, verifies it and only then parses. The result is
 * judged for expiry and against the record of accepted catalogues. A refusal there leads to one
 * more attempt, while a failed download, signature or parse ends the call at once.
 */
#include "commands/updater/catalogue_fetch.hpp"

#include "base/minisign.hpp"
#include "base/sha256.hpp"
#include "commands/updater/catalogue_record.hpp"
#include "commands/updater/content_trust.hpp"
#include "net/client_options.hpp"
#include "net/http_client.hpp"
#include "net/status_text.hpp"

namespace orlix::updater {
namespace {

// A catalogue of thousands of steps is a few hundred KiB; a larger body is not read on.
constexpr std::size_t max_catalogue_bytes = 16u << 20;
// A minisign signature file is about 300 bytes.
constexpr std::size_t max_signature_bytes = 4u << 10;

enum class Freshness { AnyCopy, FromTheStore };

net::Request get(std::string url, Freshness freshness) {
    net::Request request;
    request.url = std::move(url);
    if (freshness == Freshness::FromTheStore) request.headers.emplace_back("Cache-Control", "no-cache");
    return request;
}

// The status is dropped here, so the page of an HTTP error comes back as if it were a catalogue.
// With a key it then fails for want of a signature, without one it is left to the parser.
Result<std::string> fetch_catalogue_bytes(const Settings& settings, Freshness freshness) {
    auto response = net::fetch(get(settings.content_url + "/version-history.json", freshness),
                               net::client_options(settings), max_catalogue_bytes);
    if (!response.ok()) return fail(response.error().text);
    return std::move(response.value().body);
}

// A store that has no such file answers 404 (S3 without list rights 403);
// any other status is the store's trouble and says so.
bool means_missing(long status) { return status == 403 || status == 404 || status == 410; }

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Keeps the parsed catalogue beside the revision and digest of the bytes it came from, which is
// what the record compares.
struct SignedCatalogue {
    VersionHistory history;
    SeenCatalogue seen;
};

Result<SignedCatalogue> fetch_signed_catalogue(const Settings& settings, const PublicKey& key, Freshness freshness) {
    auto body = fetch_catalogue_bytes(settings, freshness);
    if (!body) return body.failure();
    Sha256 hash;
    hash.update(*body);
    const std::string digest = to_hex(hash.finish());

    // The name comes from the bytes in hand, so a catalogue replaced between the two requests
    // cannot be paired with the signature of another one.
    const std::string signature_url = settings.content_url + "/signatures/" + digest + ".minisig";
    auto response = net::fetch(get(signature_url, freshness), net::client_options(settings), max_signature_bytes);
    if (!response.ok()) {
        // A body too large for a signature is no signature.
        if (response.error().kind == net::ErrorKind::Decode) return fail(not_signed_text);
        return fail(response.error().text);
    }
    const long status = response.value().head.status;
    if (means_missing(status)) return fail(not_signed_text);
    // A 503, for example, is reported as an HTTP failure and not as an unsigned catalogue.
    if (status < 200 || status > 299) {
        return fail("HTTP " + std::to_string(status) + " " + std::string(net::reason_phrase(status)) + " fetching " +
                    signature_url);
    }
    const auto signature = parse_signature_file(response.value().body);
    if (!signature || !verify_signature(bytes_of(*body), *signature, key)) return fail(not_signed_text);

    // Only now is the catalogue read at all.
    auto history = parse_version_history(*body);
    if (!history) return history.failure();
    // Copied out first, so that nothing is read from the history once it has been moved.
    const std::uint64_t revision = history->revision;
    return SignedCatalogue{std::move(*history), {revision, digest}};
}

// Expiry comes first because admit may raise the record: an expired catalogue must not become the
// newest one seen.
Status judge(const SignedCatalogue& catalogue, const CatalogueRecord& record, std::chrono::system_clock::time_point now) {
    if (auto expired = expired_at(catalogue.history.expires, now)) return fail(*expired);
    return record.admit(catalogue.seen);
}

Result<VersionHistory> fetch_checked(const Settings& settings, std::chrono::system_clock::time_point now) {
    // A malformed key ends the call before any request is made.
    const auto key = parse_public_key(settings.content_public_key, KeyRole::ContentStore);
    if (!key) return key.failure();
    const CatalogueRecord record(settings.content_record_dir, settings.content_url);

    auto first = fetch_signed_catalogue(settings, *key, Freshness::AnyCopy);
    if (!first) return first.failure();
    // Success here has also passed admit, so the revision may already be recorded. The reason for
    // a refusal is dropped, as the second attempt gives its own. With revision 12 on record and 11
    // offered, the first is refused, and a second answer with the recorded 12 passes if it has not
    // expired.
    if (judge(*first, record, now)) return std::move(first->history);

    // An edge may lag behind the store for a minute: the store itself decides.
    auto fresh = fetch_signed_catalogue(settings, *key, Freshness::FromTheStore);
    if (!fresh) return fresh.failure();
    if (auto judged = judge(*fresh, record, now); !judged) return judged.failure();
    return std::move(fresh->history);
}

}  // namespace

Result<VersionHistory> fetch_version_history(const Settings& settings) {
    return fetch_version_history(settings, std::chrono::system_clock::now());
}

Result<VersionHistory> fetch_version_history(const Settings& settings, std::chrono::system_clock::time_point now) {
    // Tested before the host, so a store on this machine is held to the signature as well once a
    // key is set.
    if (!settings.content_public_key.empty()) return fetch_checked(settings, now);
    if (!is_on_this_machine(settings.content_url)) return fail(no_content_key_text(settings.content_url));
    auto body = fetch_catalogue_bytes(settings, Freshness::AnyCopy);
    if (!body) return body.failure();
    return parse_version_history(*body);
}

}  // namespace orlix::updater
