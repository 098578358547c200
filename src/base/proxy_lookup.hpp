#pragma once
// The proxy for one request, as the system's settings choose it. Safe to call
// from any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlix {

// For a request's URL: nothing leaves the choice to libcurl (its proxy
// environment variables); "" goes direct; otherwise the proxy's URL
// ("http://host:port"). An empty lookup is libcurl's choice for every URL.
using ProxyLookup = std::function<std::optional<std::string>(std::string_view url)>;

}  // namespace orlix
