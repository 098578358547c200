// libFuzzer target: what Windows gives as a request's proxy, from the
// Internet Settings or from a proxy script's answer: the proxy server list,
// the bypass list and the request's URL, NUL-separated. Properties: the proxy
// chosen is an http or https URL with a numeric port, the one the list gives
// the URL's scheme; nothing the bypass list sends direct gets a proxy.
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

bool is_proxy_url(std::string_view proxy) {
    if (!proxy.starts_with("http://") && !proxy.starts_with("https://")) return false;
    const std::size_t colon = proxy.rfind(':');
    const std::string_view port = proxy.substr(colon + 1);
    return colon > 6 && !port.empty() && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_input(data, size, 3);
    const InternetProxySettings settings{std::string(parts[0]), std::string(parts[1])};
    const std::string_view url = parts[2];

    for (const std::string_view scheme : {"http", "https"}) {
        const std::string proxy = proxy_for_scheme(settings.proxy_server, scheme);
        if (!proxy.empty()) require(is_proxy_url(proxy), "a proxy is an http or https URL with a port");
    }
    const std::string chosen = proxy_for_url(settings, url);
    const auto parts_of_url = split_url(url);
    if (!parts_of_url) {
        require(chosen.empty(), "a URL that does not split goes direct");
        return 0;
    }
    if (chosen.empty()) return 0;
    require(chosen == proxy_for_scheme(settings.proxy_server, parts_of_url->scheme), "the proxy for the URL's scheme");
    require(!bypasses_proxy(settings.bypass, *parts_of_url), "nothing bypassed gets a proxy");
    require(proxy_for_url({settings.proxy_server, settings.bypass + ";*"}, url).empty(), "\"*\" sends everything direct");
    return 0;
}
