#pragma once
// Asking the self-update endpoints whether a newer launcher is published.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "self_update/manifest.hpp"
#include "self_update/update_config.hpp"

namespace orlix::self_update {

// A newer launcher and the package chosen for this platform.
struct UpdateOffer {
    std::string current_version;
    Manifest manifest;
    PackageEntry package;
};

// Pure decision over one manifest: none unless its version ranks strictly above
// `running_version`; then the package of the first platform key the manifest
// holds. Fails when `running_version` is not a semantic version or the manifest
// has no package for these keys.
Result<std::optional<UpdateOffer>> decide_update(Manifest manifest, std::string_view running_version,
                                                 std::span<const std::string_view> platform_keys);

// Tries the endpoints in order: an endpoint that is not https is refused without
// a request; a failed request, a status outside 200-299 or an invalid manifest
// moves on to the next; 204 means no update. Fails with
// "no update endpoint gave a valid manifest: <each endpoint's failure, joined by "; ">"
// when none did, or with decide_update's failure. Safe from any thread.
Result<std::optional<UpdateOffer>> check_for_update(const UpdateConfig& config);

// The update as the front end sees it: rid, currentVersion, version, date,
// body and rawJson (date and body null when the manifest has none).
Json describe_offer(const UpdateOffer& offer, std::uint64_t rid);

}  // namespace orlix::self_update
