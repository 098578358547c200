#pragma once
// The answer to a request for the embedded front end by full URL, for hosts
// that see the whole URL rather than a path (WebView2). Pure logic.

#include <string>
#include <string_view>

#include "shell/assets.hpp"

namespace orlix::shell {

struct AssetResponse {
    int status = 404;
    std::string reason;        // "OK", "Not Found", "Internal Server Error"
    std::string content_type;  // of `body`
    std::string body;
};

// The asset at the path of `uri` below `origin`: "/" is the page
// "/index.html"; the query and fragment are ignored. A URL outside `origin`,
// or a path with no asset, answers 404 "Not Found"; a damaged asset 500
// with the decoder's text.
AssetResponse respond_with_asset(const AssetTable& assets, std::string_view origin, std::string_view uri);

// The response headers as WebView2 takes them: "Name: value" lines joined by
// CR LF. No CORS header: the page's module scripts come from its own origin,
// and no other origin may read the assets.
std::string response_headers(const AssetResponse& response);

}  // namespace orlix::shell
