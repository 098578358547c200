/*
 * Parses an address with libcurl's URL API and copies out the parts a caller compares, while user
 * info, query and fragment are reduced to whether they are present. parse_url holds the CURLU
 * handle for the length of the call, and part_of fetches one part at a time from it. An address
 * libcurl rejects, or another scheme, ends in a failure before the host is read.
 */
#include "net/url_parts.hpp"

#include <curl/curl.h>

#include <memory>

namespace orlix::net {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The part, or none (CURLUE_NO_* for a part the address does not have).
bool part_of(CURLU* url, CURLUPart which, std::string& out) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return false;
    out = text;
    // libcurl allocated the text, so curl_free releases it once copied.
    curl_free(text);
    return true;
}

}  // namespace

Result<UrlParts> parse_url(std::string_view text) {
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return fail("The address cannot be read: out of memory.");
    // curl_url_set needs a terminating NUL, which a string_view need not have.
    const std::string copy(text);
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0); code != CURLUE_OK) {
        return fail(std::string("The address cannot be read: ") + curl_url_strerror(code) + ".");
    }
    UrlParts parts;
    std::string ignored;
    part_of(url.get(), CURLUPART_SCHEME, parts.scheme);
    if (parts.scheme != "http" && parts.scheme != "https") return fail("The address is neither http:// nor https://.");
    part_of(url.get(), CURLUPART_HOST, parts.host);
    // A missing port leaves the string empty; no default such as 443 is filled in.
    part_of(url.get(), CURLUPART_PORT, parts.port);
    if (!part_of(url.get(), CURLUPART_PATH, parts.path)) parts.path = "/";
    parts.user_info = part_of(url.get(), CURLUPART_USER, ignored) || part_of(url.get(), CURLUPART_PASSWORD, ignored) ||
                      part_of(url.get(), CURLUPART_OPTIONS, ignored);
    parts.query = part_of(url.get(), CURLUPART_QUERY, ignored);
    parts.fragment = part_of(url.get(), CURLUPART_FRAGMENT, ignored);
    return parts;
}

}  // namespace orlix::net
