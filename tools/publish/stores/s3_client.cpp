/*
 * Speaks the S3 protocol for the stores: builds signed requests, sends them and reads the XML that
 * comes back. A store name passes is_store_name, gets the configured prefix, is percent-encoded
 * into a path-style URL and goes out through request_for, which adds the body's hash and the
 * signing data. HTTP statuses are handed back unjudged in S3Reply, and answer_text words them for
 * a failure. Listings are read page by page with list_every_key, which gets its pages from a
 * caller's function and so needs no client itself.
 */
#include "tools/publish/stores/s3_client.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "base/sha256.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {
namespace {

std::string sha256_hex(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    const auto digest = sha.finish();
    return to_hex(digest);
}

// Sent as the content hash of a request that has no body.
const std::string empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Decodes in one pass, so text that was escaped twice loses one layer only: "&amp;lt;" becomes
// "&lt;" and not "<". An "&" that begins none of the five entities is kept as it is.
std::string decoded_entities(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        static constexpr std::pair<std::string_view, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool known = false;
        for (const auto& [entity, c] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                out.push_back(c);
                // One less than the entity's length, because the loop's own ++i steps over its
                // last character.
                i += entity.size() - 1;
                known = true;
                break;
            }
        }
        if (!known) out.push_back('&');
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key as a listing with EncodingType url gives it: "%XX" is a byte and, as
// some servers write a space, "+" is one (their "+" itself comes as "%2B").
std::optional<std::string> url_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
            continue;
        }
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text, so a "%4" at the end is refused instead of read
        // past. For "%2B" the digits are 2 and 11, and 2 * 16 + 11 = 43 is "+".
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace

// Names are compared exactly, letter case included, and the first match wins.
std::optional<std::string> S3Reply::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string s3_encoded(std::string_view text, bool keep_slash) {
    return percent_encoded(text, keep_slash ? Slash::Kept : Slash::Encoded);
}

// Signature Version 4 signs the query in sorted, encoded form, so pairs are encoded first and
// sorted after. Slashes are encoded here too: prefix "a/b" and delimiter "x" give
// "delimiter=x&prefix=a%2Fb".
std::string s3_query(std::vector<std::pair<std::string, std::string>> pairs) {
    for (auto& [key, value] : pairs) {
        key = s3_encoded(key, false);
        value = s3_encoded(value, false);
    }
    std::sort(pairs.begin(), pairs.end());
    std::string query;
    for (const auto& [key, value] : pairs) {
        if (!query.empty()) query += '&';
        query += key + "=" + value;
    }
    return query;
}

// A plain text search, enough for flat answers: the tag must stand without attributes, an element
// ends at the first closing tag, and one that is never closed ends the search. The contents come
// back raw, with their entities still in place.
std::vector<std::string> xml_elements(std::string_view xml, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        const auto end = xml.find(close, at + open.size());
        if (end == std::string_view::npos) break;
        found.emplace_back(xml.substr(at + open.size(), end - at - open.size()));
        at = end + close.size();
    }
    return found;
}

std::vector<std::string> xml_values(std::string_view xml, std::string_view tag) {
    auto values = xml_elements(xml, tag);
    for (auto& value : values) value = decoded_entities(value);
    return values;
}

Result<S3ListPage> parse_list_page(std::string_view xml) {
    // Serves as the mark of a listing page; an error document or a page of HTML has no such
    // element and must not pass for an empty listing.
    const auto truncated = xml_values(xml, "IsTruncated");
    if (truncated.empty()) return fail("an answer that is no ListObjectsV2 page");
    const auto encoding = xml_values(xml, "EncodingType");
    const bool url_encoded = !encoding.empty() && encoding.front() == "url";
    S3ListPage page;
    // Taken raw, because decoding the whole element first could turn an escaped "&lt;" within a
    // key into markup. Each key is then decoded from XML and, where the page says so, from URL
    // encoding, in that order.
    for (const std::string& contents : xml_elements(xml, "Contents")) {
        const auto keys = xml_values(contents, "Key");
        if (keys.empty()) continue;
        if (!url_encoded) {
            page.keys.push_back(keys.front());
            continue;
        }
        auto key = url_decoded(keys.front());
        if (!key) return fail("the key \"" + keys.front() + "\" is not url-encoded properly");
        page.keys.push_back(std::move(*key));
    }
    if (truncated.front() != "true") return page;
    const auto tokens = xml_values(xml, "NextContinuationToken");
    // Returning the keys so far would make a partial listing look complete.
    if (tokens.empty() || tokens.front().empty()) return fail("a truncated page names no NextContinuationToken");
    page.next_token = tokens.front();
    return page;
}

// The first fetch gets no token, and each later one the token of the page before. A failed fetch
// is passed on in its own words, while a page that cannot be used is reported with the address.
// There is no partial result: it is all keys or a failure.
Result<std::vector<std::string>> list_every_key(const S3PageFetch& fetch, std::string_view address) {
    const auto broken = [&](const std::string& why) {
        return fail("The listing of " + std::string(address) + " cannot be read: " + why + ".");
    };
    // A server handing out ever new tokens, or ever more keys, would
    // otherwise hold the tool (and the store's lock) for good.
    const std::string too_long = "it goes on past " + std::to_string(max_list_pages) + " pages or " +
                                 std::to_string(max_list_keys) + " keys";
    std::vector<std::string> keys;
    std::set<std::string> tokens_seen;
    std::optional<std::string> token;
    for (std::size_t pages = 1;; ++pages) {
        auto xml = fetch(token);
        if (!xml) return xml.failure();
        auto page = parse_list_page(*xml);
        if (!page) return broken(page.error());
        // Compared by subtraction, which cannot wrap because this check keeps keys.size() within
        // the limit. With a limit of 10 and 8 keys held, a page of 2 passes and one of 3 fails.
        if (page->keys.size() > max_list_keys - keys.size()) return broken(too_long);
        keys.insert(keys.end(), std::make_move_iterator(page->keys.begin()), std::make_move_iterator(page->keys.end()));
        if (!page->next_token) return keys;
        // Comes after the test for a last page, so a listing that ends exactly on the last allowed
        // page is still returned.
        if (pages == max_list_pages) return broken(too_long);
        // A server that hands out a token again would have this loop forever.
        if (!tokens_seen.insert(*page->next_token).second) return broken("a page names the token of an earlier page again");
        token = std::move(page->next_token);
    }
}

S3Client::S3Client(S3Config config, net::ClientOptions options) : m_config(std::move(config)), m_options(std::move(options)) {
    // Reads m_config, since the parameter has been moved from by now. Any other endpoint leaves
    // the caller's choice of schemes as it is.
    if (m_config.endpoint.substr(0, 8) == "https://") m_options.schemes = net::Schemes::HttpsOnly;
}

// Without a prefix no slash is put in front, as "/a.json" and "a.json" are different keys in S3.
std::string S3Client::key_of(std::string_view name) const {
    return m_config.prefix.empty() ? std::string(name) : m_config.prefix + "/" + std::string(name);
}

std::string S3Client::address_of(std::string_view name) const { return "s3://" + m_config.bucket + "/" + key_of(name); }

net::Request S3Client::request_for(net::Method method, const std::string& url, Headers headers,
                                   std::optional<std::string> body) const {
    net::Request request;
    request.method = method;
    request.url = url;
    // The hash has to be taken while the body is still here; it is moved into the request below.
    headers.emplace_back("x-amz-content-sha256", body ? sha256_hex(*body) : empty_sha256);
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.signature = net::SignatureV4{"aws:amz:" + m_config.region + ":s3", m_config.access_key, m_config.secret_key};
    return request;
}

Result<S3Reply> S3Client::send(net::Method method, std::string_view name, const std::string& query, Headers headers,
                               std::optional<std::string> body) const {
    if (!is_store_name(name)) return fail(outside_store_text(name));
    // Slashes in the key stay as they are, so that they still separate the parts of the path.
    std::string url = m_config.endpoint + "/" + m_config.bucket + "/" + s3_encoded(key_of(name), true);
    if (!query.empty()) url += "?" + query;
    // A PUT or POST always states its body, empty or not.
    if ((method == net::Method::Put || method == net::Method::Post) && !body) body = std::string();
    auto response = net::fetch(request_for(method, url, std::move(headers), std::move(body)), m_options, small_file_limit);
    if (!response.ok()) return fail(response.error().text);
    return S3Reply{response.value().head.status, std::move(response.value().head.headers), std::move(response.value().body),
                   response.value().head.content_length};
}

// Takes no store name, so neither the name check nor the configured prefix applies; a listing has
// to carry the prefix in its query.
Result<S3Reply> S3Client::send_to_bucket(net::Method method, const std::string& query) const {
    std::string url = m_config.endpoint + "/" + m_config.bucket;
    if (!query.empty()) url += "?" + query;
    auto response = net::fetch(request_for(method, url, {}, std::nullopt), m_options, small_file_limit);
    if (!response.ok()) return fail(response.error().text);
    return S3Reply{response.value().head.status, std::move(response.value().head.headers), std::move(response.value().body),
                   response.value().head.content_length};
}

// Hands the body to `sink` piece by piece, so an archive need not fit in memory. Only a 200 answer
// reaches the sink; the body of any other is collected for answer_text, which keeps an error's XML
// out of the local file. The handlers refer to locals of this call and are of use only while it
// runs.
Result<S3Reply> S3Client::get_streamed(std::string_view name,
                                       const std::function<bool(std::span<const std::uint8_t>)>& sink) const {
    if (!is_store_name(name)) return fail(outside_store_text(name));
    const std::string url = m_config.endpoint + "/" + m_config.bucket + "/" + s3_encoded(key_of(name), true);
    S3Reply reply;
    std::string error_body;
    bool sink_failed = false;
    net::StreamHandlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) {
        // Needed before the first chunk, since on_chunk decides by the status where the bytes go.
        reply.status = head.status;
        reply.headers = head.headers;
        return net::Flow::Continue;
    };
    handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        if (reply.status != 200) {
            // An error's XML, kept for its text; never more than a page.
            if (error_body.size() < 16384) error_body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return net::Flow::Continue;
        }
        if (sink(chunk)) return net::Flow::Continue;
        sink_failed = true;
        return net::Flow::Stop;
    };
    auto head = net::stream(request_for(net::Method::Get, url, {}, std::nullopt), m_options, handlers);
    if (!head.ok()) return fail(head.error().text);
    // The flag tells a stop caused by the local side from an answer that ended by itself.
    if (sink_failed) return fail("The local copy of " + address_of(name) + " cannot be written.");
    reply.status = head.value().status;
    reply.headers = head.value().headers;
    reply.content_length = head.value().content_length;
    reply.body = std::move(error_body);
    return reply;
}

std::string S3Client::answer_text(const S3Reply& reply, std::string_view method, std::string_view name) const {
    std::string why;
    const auto codes = xml_values(reply.body, "Code");
    if (!codes.empty()) {
        why = " (" + codes.front();
        const auto messages = xml_values(reply.body, "Message");
        if (!messages.empty() && !messages.front().empty()) why += ": " + messages.front();
        why += ")";
    }
    return "The store answered " + std::to_string(reply.status) + why + " to " + std::string(method) + " " +
           address_of(name) + ".";
}

}  // namespace orlix::publish
