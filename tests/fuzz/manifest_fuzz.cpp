// libFuzzer target: any bytes as a self-update manifest, read and then used
// as the update check uses it: a package chosen for this platform, its
// signature text read. Properties: a manifest that reads has a version that
// reads the same from its text and ranks level with itself, a publication
// date that is RFC 3339, and exactly one of its two package forms; the
// package chosen is one the manifest lists.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "self_update/manifest.hpp"
#include "base/minisign.hpp"
#include "base/rfc3339.hpp"

using namespace orlix;
using namespace orlix::self_update;
using orlix::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto manifest = parse_manifest(fuzz::as_text(data, size));
    if (!manifest) {
        require(manifest.error().starts_with("invalid update manifest: "), "a refused manifest says so");
        return 0;
    }
    const auto version = parse_semantic_version(manifest->version_text);
    require(version.ok() && compare_precedence(*version, manifest->version) == 0, "the version reads from its text");
    require(!is_newer_than(*manifest, manifest->version), "a version is not newer than itself");
    if (manifest->pub_date) require(is_rfc3339_date_time(*manifest->pub_date), "the date is RFC 3339");
    require(manifest->platforms.has_value() != manifest->universal.has_value(), "one form of package list");

    const std::string_view keys[] = {"windows-x86_64-nsis", "windows-x86_64", "linux-x86_64"};
    for (std::size_t first = 0; first < std::size(keys); ++first) {
        const std::span<const std::string_view> wanted(keys + first, std::size(keys) - first);
        const auto package = choose_package(*manifest, wanted);
        if (!package) {
            require(manifest->platforms.has_value(), "the top-level package serves every platform");
            continue;
        }
        if (manifest->platforms) {
            bool listed = false;
            for (const auto& [name, entry] : *manifest->platforms) listed = listed || (name == package->platform_key && entry.url == package->url);
            require(listed, "the chosen package is listed");
            bool wanted_key = false;
            for (const auto key : wanted) wanted_key = wanted_key || key == package->platform_key;
            require(wanted_key, "the chosen package is for a wanted key");
        }
        (void)parse_signature(package->signature);
    }
    return 0;
}
