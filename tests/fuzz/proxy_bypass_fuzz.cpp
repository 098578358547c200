// libFuzzer target: a Windows proxy bypass list and a request's URL,
// NUL-separated. Properties: a URL that splits has a lower-case scheme and
// host and a port; "*" sends everything direct; an added name entry never
// takes a bypass away; the order of the entries and their letter case do
// not matter; a plain host name matches itself; "<-loopback>" can only take
// a bypass away.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "platform/system_proxy_rules.hpp"

using namespace orlix;
using namespace orlix::platform;
using orlix::fuzz::require;

namespace {

bool is_lower(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_plain_name(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::islower(c) || std::isdigit(c) || c == '.' || c == '-';
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_input(data, size, 3);
    const std::string_view bypass = parts[0];
    const auto url = split_url(parts[1]);
    if (!url) return 0;
    require(is_lower(url->scheme) && is_lower(url->host) && !url->host.empty(), "scheme and host in lower case");
    require(url->port >= 0 && url->port <= 99999, "a port of at most five digits");

    const bool direct = bypasses_proxy(bypass, *url);
    require(bypasses_proxy(std::string(bypass) + ";*", *url), "\"*\" sends everything direct");
    if (direct) require(bypasses_proxy(std::string(bypass) + " never-matched.invalid", *url), "an added entry takes nothing away");
    require(bypasses_proxy(ascii_upper(bypass), *url) == direct, "letter case does not matter");
    const std::string other(parts[2]);
    require(bypasses_proxy(std::string(bypass) + ";" + other, *url) == bypasses_proxy(other + ";" + std::string(bypass), *url),
            "the order of entries does not matter");
    if (bypasses_proxy(std::string(bypass) + ";<-loopback>", *url)) require(direct, "\"<-loopback>\" only takes bypasses away");
    if (is_plain_name(url->host)) require(bypasses_proxy(url->host, *url), "a host name matches itself");
    return 0;
}
