/*
 * Judges one redirect hop from the two URL texts, the reply's status and the request's method, and
 * keeps nothing between calls. stream() asks may_follow_redirect first and takes the next method
 * from method_after_redirect once the hop is allowed. Both URLs pass through origin_of, so the
 * rules compare parsed parts instead of raw text, and a URL that does not parse ends in a refusal.
 */
#include "net/redirect_policy.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "base/handle.hpp"

namespace orlix::net {
namespace {

using UrlHandle = Handle<CURLU, &curl_url_cleanup>;
using UrlText = Handle<char, &curl_free>;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// curl_url_get allocates the text and leaves it to the caller, so UrlText frees it after the copy.
// A part the URL lacks comes back as none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
    const UrlText text(raw);
    return std::string(text.get());
}

bool is_web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool scheme_allowed(const std::string& scheme, Schemes schemes) {
    return scheme == "https" || (scheme == "http" && schemes == Schemes::HttpAndHttps);
}

}  // namespace

std::optional<Origin> origin_of(std::string_view url) {
    UrlHandle parsed(curl_url());
    if (!parsed) return std::nullopt;
    // Other schemes parse too, so that a redirect to one is refused by name.
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = url_part(parsed.get(), CURLUPART_SCHEME, 0);
    auto host = url_part(parsed.get(), CURLUPART_HOST, 0);
    if (!scheme || !host) return std::nullopt;
    auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return Origin{lower(std::move(*scheme)), lower(std::move(*host)), port.value_or("")};
}

bool is_redirect_status(long status) { return status >= 300 && status < 400 && status != 304; }

bool may_follow_redirect(std::string_view from, std::string_view to, Schemes schemes, CarriesSecret secret) {
    if (secret == CarriesSecret::Signature) return false;
    const auto source = origin_of(from);
    const auto target = origin_of(to);
    if (!source || !target) return false;
    if (!is_web_scheme(target->scheme) || !scheme_allowed(target->scheme, schemes)) return false;
    const bool downgrade = source->scheme == "https" && target->scheme == "http";
    if (downgrade) return false;
    if (secret == CarriesSecret::Yes && *source != *target) return false;
    return true;
}

Method method_after_redirect(long status, Method method) {
    if (status == 303) return method == Method::Head ? Method::Head : Method::Get;
    const bool moved = status == 301 || status == 302;
    return moved && method == Method::Post ? Method::Get : method;
}

}  // namespace orlix::net
