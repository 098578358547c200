#pragma once
// Signed requests to one bucket of an S3-compatible store, over the
// launcher's HTTP client (its TLS, time-outs, redirects and failure texts):
// path-style addresses, Signature V4 by libcurl, the body's SHA-256 in
// x-amz-content-sha256 (which some servers insist on), the few XML elements
// the tool reads from the answers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "net/http_client.hpp"
#include "tools/publish/stores/s3_config.hpp"

namespace orlix::publish {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct S3Reply {
    long status = 0;
    Headers headers;  // names in lower case
    std::string body;
    // Content-Length as the launcher's client reads it: none when missing,
    // not a number, more than 19 digits or stated twice differently.
    std::optional<std::uint64_t> content_length;
    // The header's value, or none.
    std::optional<std::string> header(std::string_view name) const;
};

class S3Client {
public:
    S3Client(S3Config config, net::ClientOptions options);

    // `name` is below the store's prefix; `query` is "" or "a=b&c=" with the
    // keys sorted and the values encoded (s3_query). A transport failure
    // fails with the HTTP client's text; any status is a reply.
    Result<S3Reply> send(net::Method method, std::string_view name, const std::string& query, Headers headers,
                         std::optional<std::string> body = std::nullopt) const;
    // The same for the bucket itself (listings).
    Result<S3Reply> send_to_bucket(net::Method method, const std::string& query) const;
    // Streams a GET's body to `sink`; the reply's head comes back.
    Result<S3Reply> get_streamed(std::string_view name, const std::function<bool(std::span<const std::uint8_t>)>& sink) const;

    // The object's key in the bucket: prefix + "/" + name.
    std::string key_of(std::string_view name) const;
    // "s3://bucket/prefix/name", as texts name an object.
    std::string address_of(std::string_view name) const;
    const S3Config& config() const { return m_config; }

    // "The store s3://… answered 403 (AccessDenied: …) to PUT." — for a reply
    // that is not what the step expects.
    std::string answer_text(const S3Reply& reply, std::string_view method, std::string_view name) const;

private:
    net::Request request_for(net::Method method, const std::string& url, Headers headers, std::optional<std::string> body) const;
    S3Config m_config;
    net::ClientOptions m_options;
};

// "a=b&c=d" from pairs, sorted by key, keys and values percent-encoded as
// Signature V4 wants them (an empty value keeps its "=").
std::string s3_query(std::vector<std::pair<std::string, std::string>> pairs);

// Every text between <tag> and </tag>, XML entities decoded.
std::vector<std::string> xml_values(std::string_view xml, std::string_view tag);
// The texts of every <tag>…</tag> element, whole.
std::vector<std::string> xml_elements(std::string_view xml, std::string_view tag);

// One page of a ListObjectsV2 answer.
struct S3ListPage {
    std::vector<std::string> keys;          // whole keys, url-decoded where the page says EncodingType url
    std::optional<std::string> next_token;  // the next page's token while IsTruncated is true
};

// Fails with why the page cannot be followed (no listing at all, a truncated
// page without NextContinuationToken, a key whose url-encoding is broken).
Result<S3ListPage> parse_list_page(std::string_view xml);

// Gets one page's XML: the first for no token, else the page of the token.
using S3PageFetch = std::function<Result<std::string>(const std::optional<std::string>& token)>;

// Where a listing stops being believed: no store of this tool comes near.
inline constexpr std::size_t max_list_pages = 10000;
inline constexpr std::size_t max_list_keys = 1000000;

// Every key of a listing, page after page, until one is not truncated.
// Fails with fetch's text, or "The listing of <address> cannot be read: <why>."
// (past max_list_pages pages or max_list_keys keys among the reasons).
Result<std::vector<std::string>> list_every_key(const S3PageFetch& fetch, std::string_view address);

// Path or query text as S3 signs it: unreserved characters as they are,
// everything else %XX; "/" kept when `keep_slash`.
std::string s3_encoded(std::string_view text, bool keep_slash);

}  // namespace orlix::publish
