// libFuzzer target: a redirect as the HTTP client meets it: the URL just
// requested and the reply's Location, resolved against it the way the client
// resolves it, then judged by the redirect rule. The first byte picks the
// method, the schemes allowed and whether the request carries a secret; the
// next two the status; then, NUL-separated, the URL and the Location.
// Properties: a redirect that is followed goes to an http or https URL the
// client allows, never from https to http, and with a secret only within the
// origin; a stricter request follows no more than a looser one; 307 and 308
// keep the method, and the others turn a POST into a GET and nothing into
// anything but itself or a GET.
#include <curl/curl.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.hpp"
#include "net/redirect_policy.hpp"

using namespace orlix;
using namespace orlix::net;
using orlix::fuzz::require;

namespace {

std::optional<std::string> resolved(const std::string& from, const std::string& location) {
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::string> result;
    if (curl_url_set(url, CURLUPART_URL, from.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_URLENCODE) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
            result = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(url);
    return result;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto method = static_cast<Method>(data[0] % 5);
    const Schemes schemes = data[0] & 0x10 ? Schemes::HttpsOnly : Schemes::HttpAndHttps;
    const CarriesSecret secret = data[0] & 0x20 ? CarriesSecret::Yes : CarriesSecret::No;
    const long status = 100 + (data[1] << 8 | data[2]) % 500;
    const auto parts = fuzz::split_input(data + 3, size - 3, 2);
    const std::string from(parts[0]);
    const std::string location(parts[1]);

    const Method next = method_after_redirect(status, method);
    if (status == 307 || status == 308) require(next == method, "307 and 308 keep the method");
    require(next == method || next == Method::Get, "a redirect keeps the method or makes it a GET");
    if (method == Method::Post && (status == 301 || status == 302 || status == 303)) require(next == Method::Get, "a POST becomes a GET");
    if (status == 304) require(!is_redirect_status(status), "304 is no redirect");

    const auto source = origin_of(from);
    if (source) require(origin_of(ascii_lower(from)) == source, "an origin ignores letter case");

    const auto to = resolved(from, location);
    if (!to) return 0;
    const bool follows = may_follow_redirect(from, *to, schemes, secret);
    if (follows) {
        const auto target = origin_of(*to);
        require(source && target, "a redirect followed has two origins");
        require(target->scheme == "https" || (target->scheme == "http" && schemes == Schemes::HttpAndHttps),
                "a redirect followed goes to a scheme the client allows");
        require(!(source->scheme == "https" && target->scheme == "http"), "never from https to http");
        if (secret == CarriesSecret::Yes) require(*source == *target, "a secret stays within its origin");
    }
    if (secret == CarriesSecret::Yes && follows) require(may_follow_redirect(from, *to, schemes, CarriesSecret::No), "a secret follows no more");
    if (schemes == Schemes::HttpsOnly && follows) {
        require(may_follow_redirect(from, *to, Schemes::HttpAndHttps, secret), "https only follows no more");
    }
    return 0;
}
