/*
 * Looks up embedded files by exact path, unpacks their Brotli data and derives a content type from
 * the file name.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orlix::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
    // A linear search, so the first entry wins if a path occurs twice. The result points at the
    // table's entry and is null when nothing matches.
    const auto it = std::find_if(m_assets.begin(), m_assets.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
    return it == m_assets.end() ? nullptr : &*it;
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
    std::string bytes(asset.size, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written. Data that
    // unpacks to more than the recorded size fails in the decoder, and data that unpacks to less
    // is caught by the comparison below.
    std::size_t decoded = bytes.size();
    const auto status = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
        return fail("embedded asset " + std::string(asset.path) + " is damaged");
    }
    return bytes;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension and gets
    // the generic type.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
    const std::string_view extension = path.substr(dot);
    for (const auto& [ending, type] : types) {
        // The match is exact and case-sensitive, so ".HTML" falls through to the generic type.
        // Only the last dot counts, so "app.min.js" is looked up as ".js".
        if (ending == extension) return type;
    }
    return "application/octet-stream";
}

}  // namespace orlix::shell
