#pragma once
// The front end carried in the executable: each file Brotli-compressed at
// build time, looked up by its path, decompressed when the web view asks.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix::shell {

struct EmbeddedAsset {
    std::string_view path;                    // "/index.html", "/assets/index-….js"
    std::span<const unsigned char> compressed;  // Brotli stream
    std::size_t size;                         // decompressed size
};

class AssetTable {
public:
    explicit AssetTable(std::span<const EmbeddedAsset> assets) : m_assets(assets) {}

    // The asset stored under `path` exactly, if any.
    const EmbeddedAsset* find(std::string_view path) const;
    std::span<const EmbeddedAsset> all() const { return m_assets; }

private:
    std::span<const EmbeddedAsset> m_assets;
};

// The asset's bytes. Fails when the stored stream is damaged or its size
// differs from the recorded one.
Result<std::string> decompress(const EmbeddedAsset& asset);

// Content type by extension; "application/octet-stream" for unknown ones.
std::string_view content_type_for(std::string_view path);

// Generated at build time from the front end's build output (or the test page).
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace orlix::shell
