/*
 * Decides from the text of the proxy settings whether a request goes direct or through a proxy.
 * proxy_for_url ties the steps together: it splits the URL, picks the proxy entry for its scheme
 * and then asks the bypass list; an empty string means direct. Schemes and hosts are lower-cased
 * when a URL is split, and list entries when they are compared, so the matching itself can be
 * exact. The environment check stands apart: proxy_for_url does not consult it, so a caller that
 * wants the variables to come first must ask it before.
 */
#include "platform/system_proxy_rules.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace orlix::platform {
namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The entries are views into `list`, whose text must outlive them. Runs of separators give no
// empty entries: "a;; b" yields "a" and "b".
std::vector<std::string_view> split_list(std::string_view list) {
    std::vector<std::string_view> entries;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find_first_of("; \t\r\n", at);
        const std::size_t stop = end == std::string_view::npos ? list.size() : end;
        if (stop > at) entries.push_back(list.substr(at, stop - at));
        at = stop + 1;
    }
    return entries;
}

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// "*" matches any run of characters, everything else itself (case already folded).
bool glob_matches(std::string_view pattern, std::string_view text) {
    // `star` is the last "*" seen and `resume` the text position where its run currently ends. On
    // a mismatch the run grows by one character and matching restarts just after the star. With
    // "*.b" against "a.c.b", the first "." matches but "c" is not "b", so the run grows until it
    // covers "a.c" and the rest fits.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up here, so anything left of the pattern but stars means no match.
    return p == pattern.size();
}

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "host[:port]" or "[v6][:port]": the host and the port text ("" for none).
std::pair<std::string_view, std::string_view> host_and_port(std::string_view authority) {
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return {authority, {}};
        const std::string_view rest = authority.substr(close + 1);
        return {authority.substr(1, close - 1), rest.starts_with(':') ? rest.substr(1) : std::string_view{}};
    }
    const std::size_t colon = authority.rfind(':');
    // More than one colon without brackets: an IPv6 address alone.
    if (colon == std::string_view::npos || authority.find(':') != colon) return {authority, {}};
    return {authority.substr(0, colon), authority.substr(colon + 1)};
}

bool is_hex_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// 127.0.0.0/8 written as four decimal numbers, as a URL names it.
bool is_ipv4_loopback(std::string_view host) {
    int parts = 0;
    bool first_is_127 = false;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = host.find('.', at);
        const std::string_view part = host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        // The digit and length checks come first, so stoi sees at most 999 and cannot throw.
        if (!is_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        if (parts++ == 0) first_is_127 = part == "127";
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    return parts == 4 && first_is_127;
}

// ::1 in any of its spellings: seven groups of zero, then 1, with "::" for
// one run of zero groups.
bool is_ipv6_loopback(std::string_view host) {
    // Appends the value of each colon-separated group to `out`. Empty text is valid and adds
    // nothing, which "::1" needs for the part before its gap.
    const auto groups = [](std::string_view text, std::vector<unsigned long>& out) {
        if (text.empty()) return true;
        std::size_t at = 0;
        while (true) {
            const std::size_t colon = text.find(':', at);
            const std::string_view group = text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
            if (!is_hex_digits(group) || group.size() > 4) return false;
            out.push_back(std::stoul(std::string(group), nullptr, 16));
            if (colon == std::string_view::npos) return true;
            at = colon + 1;
        }
    };
    std::vector<unsigned long> head, tail;
    const std::size_t gap = host.find("::");
    if (gap == std::string_view::npos) {
        if (!groups(host, head) || head.size() != 8) return false;
    } else {
        // Searching from gap + 1 rather than gap + 2 also rejects three colons in a row.
        if (host.find("::", gap + 1) != std::string_view::npos) return false;
        if (!groups(host.substr(0, gap), head) || !groups(host.substr(gap + 2), tail)) return false;
        // The gap must stand for at least one group, so at most seven may be written out. This
        // also means the resize below can only add zeros, never cut groups off: for "::1" it makes
        // seven zeros, and the tail adds the 1.
        if (head.size() + tail.size() > 7) return false;
        head.resize(8 - tail.size(), 0);
        head.insert(head.end(), tail.begin(), tail.end());
    }
    // Both branches leave exactly eight groups in `head`, so end() - 1 and back() are valid.
    return std::all_of(head.begin(), head.end() - 1, [](unsigned long group) { return group == 0; }) && head.back() == 1;
}

// The player's own machine: its requests never leave it, and the web view
// sends them direct whatever the proxy.
bool is_loopback(std::string_view host) { return host == "localhost" || is_ipv4_loopback(host) || is_ipv6_loopback(host); }

// "<local>" is for simple names: no dot, and no IPv6 address either.
bool is_simple_name(std::string_view host) {
    return host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos;
}

constexpr std::string_view proxy_loopback_entry = "<-loopback>";

bool entry_matches(std::string_view entry, const UrlParts& url) {
    if (lower(entry) == "<local>") return is_simple_name(url.host);
    // This entry is a switch for bypasses_proxy, not a host pattern, so it matches nothing itself.
    if (lower(entry) == proxy_loopback_entry) return false;
    std::string pattern = lower(entry);
    if (const std::size_t scheme_end = pattern.find("://"); scheme_end != std::string::npos) {
        if (pattern.substr(0, scheme_end) != url.scheme) return false;
        pattern.erase(0, scheme_end + 3);
    }
    while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    const auto [host, port] = host_and_port(pattern);
    // An entry without a port, or with "*" as its port, covers every port; "*.lan:8443" covers
    // only 8443.
    if (!port.empty() && port != "*" && port != std::to_string(url.port)) return false;
    return glob_matches(host, url.host);
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(url.substr(0, scheme_end));
    std::string_view authority = url.substr(scheme_end + 3);
    // The authority is cut off before the search for "@", so an "@" in the path or query is not
    // taken for the end of user information.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const auto [host, port] = host_and_port(authority);
    if (host.empty()) return std::nullopt;
    parts.host = lower(host);
    if (port.empty()) {
        parts.port = default_port(parts.scheme);
    } else {
        // With five digits at most, the value fits an int and stoi cannot throw.
        if (!is_digits(port) || port.size() > 5) return std::nullopt;
        parts.port = std::stoi(std::string(port));
    }
    return parts;
}

// `scheme` must be in lower case, since only the entry's side is folded. The first entry of each
// form counts, and one for the scheme beats a general one wherever it stands: "b:82;http=a:81"
// gives a:81 for http and b:82 for https.
std::string proxy_for_scheme(std::string_view proxy_server, std::string_view scheme) {
    std::optional<std::string_view> for_all, for_scheme;
    for (std::string_view entry : split_list(proxy_server)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (!for_all) for_all = entry;
            continue;
        }
        if (!for_scheme && lower(entry.substr(0, equals)) == scheme) for_scheme = entry.substr(equals + 1);
    }
    std::string_view chosen = for_scheme ? *for_scheme : for_all ? *for_all : std::string_view{};
    std::string proxy_scheme = "http";
    if (const std::size_t scheme_end = chosen.find("://"); scheme_end != std::string_view::npos) {
        proxy_scheme = lower(chosen.substr(0, scheme_end));
        chosen.remove_prefix(scheme_end + 3);
    }
    while (!chosen.empty() && chosen.back() == '/') chosen.remove_suffix(1);
    const auto [host, port] = host_and_port(chosen);
    // A proxy of any other kind counts as none, so the request goes direct.
    if (host.empty() || (proxy_scheme != "http" && proxy_scheme != "https")) return {};
    if (!port.empty() && !is_digits(port)) return {};
    // host_and_port took the brackets off an IPv6 address; without them its colons would run into
    // the port's.
    const std::string host_text = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
    return proxy_scheme + "://" + host_text + ":" + (port.empty() ? std::string("80") : std::string(port));
}

bool bypasses_proxy(std::string_view bypass, const UrlParts& url) {
    const auto entries = split_list(bypass);
    // The whole list is searched first, because the entry may stand anywhere in it. When it is
    // there, a loopback host is judged by the other entries like any host, so "<local>" still
    // sends "localhost" direct.
    const bool proxies_loopback =
        std::any_of(entries.begin(), entries.end(), [](std::string_view entry) { return lower(entry) == proxy_loopback_entry; });
    if (!proxies_loopback && is_loopback(url.host)) return true;
    return std::any_of(entries.begin(), entries.end(), [&](std::string_view entry) { return entry_matches(entry, url); });
}

std::string proxy_for_url(const InternetProxySettings& settings, std::string_view url) {
    const auto parts = split_url(url);
    if (!parts) return {};
    std::string proxy = proxy_for_scheme(settings.proxy_server, parts->scheme);
    // Either reason alone gives a direct request; the bypass list is not read when the scheme has
    // no proxy.
    if (proxy.empty() || bypasses_proxy(settings.bypass, *parts)) return {};
    return proxy;
}

// `scheme` must be in lower case. Schemes other than http and https are checked against the two
// general names alone.
bool environment_names_proxy(std::string_view scheme, const VariableLookup& lookup) {
    // libcurl reads http_proxy in lower case only.
    std::vector<const char*> names{"all_proxy", "ALL_PROXY"};
    if (scheme == "https") names.insert(names.end(), {"https_proxy", "HTTPS_PROXY"});
    if (scheme == "http") names.push_back("http_proxy");
    return std::any_of(names.begin(), names.end(), [&](const char* name) {
        const auto value = lookup(name);
        // A variable that is set but empty names no proxy, and the search goes on to the next
        // name.
        return value && !value->empty();
    });
}

}  // namespace orlix::platform
