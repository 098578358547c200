// libFuzzer target: a redirect as the HTTP client meets it. The first byte
// picks the method, the schemes allowed and whether the request carries a
// secret or a signature; then, NUL-separated, the URL just requested and the reply's header
// lines, read as the client reads libcurl's, with the Location resolved the
// way the client resolves it, then judged by the redirect rule. Properties:
// - the head holds every header line, names in lower case, and states a
//   length only as agreeing Content-Length digits without Transfer-Encoding;
// - a redirect that is followed goes to an http or https URL the client
//   allows, never from https to http, and with a secret only within the
//   origin, with a signature never; a stricter request follows no more than
//   a looser one;
// - 307 and 308 keep the method, 301 and 302 turn only a POST into a GET,
//   303 every method but HEAD.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.hpp"
#include "net/redirect_policy.hpp"
#include "net/response_head.hpp"

using namespace orlix;
using namespace orlix::net;
using orlix::fuzz::require;

namespace {

std::string ascii_lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_lower(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
}

// The lines as libcurl hands them over, each with its line end.
ResponseHead read_head(std::string_view block) {
    ResponseHead head;
    std::size_t headers_since_status = 0;
    while (!block.empty()) {
        const std::size_t end = std::min(block.find('\n'), block.size() - 1);
        const std::string_view line = block.substr(0, end + 1);
        block.remove_prefix(end + 1);
        switch (read_header_line(line, head)) {
            case HeaderLine::Status: headers_since_status = 0; break;
            case HeaderLine::Header: ++headers_since_status; break;
            case HeaderLine::End:
            case HeaderLine::Other: break;
        }
        require(head.headers.size() == headers_since_status, "the head holds each header line since the status line");
    }
    return head;
}

bool is_trimmed(std::string_view value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

void check_head(const ResponseHead& head) {
    for (const auto& [name, value] : head.headers) {
        require(is_lower(name), "header names in lower case");
        require(is_trimmed(value), "header values without the white space around them");
    }
    const auto length = exact_content_length(head);
    if (!length) return;
    bool stated = false;
    for (const auto& [name, value] : head.headers) {
        require(name != "transfer-encoding", "no length with a Transfer-Encoding");
        if (name != "content-length") continue;
        stated = true;
        require(!value.empty() && value.size() <= 19 && std::all_of(value.begin(), value.end(), ::isdigit),
                "a length is at most 19 digits");
        require(std::stoull(value) == *length, "every Content-Length agrees");
    }
    require(stated, "a length is stated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto method = static_cast<Method>(data[0] % 5);
    const Schemes schemes = data[0] & 0x10 ? Schemes::HttpsOnly : Schemes::HttpAndHttps;
    const CarriesSecret secret = data[0] & 0x40 ? CarriesSecret::Signature : data[0] & 0x20 ? CarriesSecret::Yes : CarriesSecret::No;
    const auto parts = fuzz::split_input(data + 1, size - 1, 2);
    const std::string from(parts[0]);
    const ResponseHead head = read_head(parts[1]);
    check_head(head);
    const long status = head.status;

    const Method next = method_after_redirect(status, method);
    if (status == 307 || status == 308) require(next == method, "307 and 308 keep the method");
    require(next == method || next == Method::Get, "a redirect keeps the method or makes it a GET");
    if (status == 301 || status == 302) require(next == (method == Method::Post ? Method::Get : method), "301 and 302 change only a POST");
    if (status == 303) require(next == (method == Method::Head ? Method::Head : Method::Get), "303 keeps only HEAD");
    if (status == 304) require(!is_redirect_status(status), "304 is no redirect");

    const auto source = origin_of(from);
    if (source) require(origin_of(ascii_lower(from)) == source, "an origin ignores letter case");

    const auto to = resolved_location(from, head);
    require(!to || has_header(head, "location"), "only a Location leads anywhere");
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
    if (secret == CarriesSecret::Signature) require(!follows, "a signed request follows no redirect");
    if (secret == CarriesSecret::Yes && follows) require(may_follow_redirect(from, *to, schemes, CarriesSecret::No), "a secret follows no more");
    if (schemes == Schemes::HttpsOnly && follows) {
        require(may_follow_redirect(from, *to, Schemes::HttpAndHttps, secret), "https only follows no more");
    }
    return 0;
}
