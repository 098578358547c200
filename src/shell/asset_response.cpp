/*
 * Turns a full URL into an embedded asset's response by checking the origin, reducing the URL to a
 * path, then looking up and decompressing the asset.
 */
#include "shell/asset_response.hpp"

#include "shell/navigation.hpp"

namespace orlix::shell {
namespace {

AssetResponse not_found() { return {404, "Not Found", "text/plain", "Not Found"}; }

}  // namespace

AssetResponse respond_with_asset(const AssetTable& assets, std::string_view origin, std::string_view uri) {
    if (!is_within_origin(origin, uri)) return not_found();
    // Relies on the origin check above, as substr throws if the origin is longer than the URL.
    std::string_view path = uri.substr(origin.size());
    // "/app.js?v=1#top" becomes "/app.js"; with neither mark present, the whole path is kept.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path == "/") path = "/index.html";
    const EmbeddedAsset* asset = assets.find(path);
    if (!asset) return not_found();
    auto bytes = decompress(*asset);
    if (!bytes) return {500, "Internal Server Error", "text/plain", bytes.error()};
    return {200, "OK", std::string(content_type_for(asset->path)), std::move(*bytes)};
}

std::string response_headers(const AssetResponse& response) { return "Content-Type: " + response.content_type; }

}  // namespace orlix::shell
