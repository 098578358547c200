#pragma once
// Downloading a launcher package into memory and checking its signature.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "self_update/manifest.hpp"
#include "self_update/update_config.hpp"

namespace orlix::self_update {

// Receives the progress messages of one download, in order, on the
// downloading thread:
//   {"event":"Started","data":{"contentLength":<n>|null}}
//   {"event":"Progress","data":{"chunkLength":<n>}}   one per chunk
//   {"event":"Finished"}                               before the signature check
using ProgressChannel = std::function<void(Json message)>;

Json started_message(std::optional<std::uint64_t> content_length);
Json progress_message(std::size_t chunk_length);
Json finished_message();

// The largest package held in memory; launcher packages are a few MiB.
inline constexpr std::uint64_t max_package_bytes = 512ull << 20;

// GETs the package (https only, Accept application/octet-stream) and answers
// its bytes once their signature verifies against the configured key and its
// trusted comment, when it names a release, names `version` (the manifest's)
// and the package's platform key (release_comment.hpp). Fails with "update
// package url is not https: <url>", the HTTP client's text, "Download request
// failed with status: <code> <reason>", "update package is larger than 512
// MiB", a failure of verify_package, or "the update package's signature is for
// another version"; on any failure the bytes are dropped. Safe from any thread.
Result<std::vector<std::uint8_t>> download_package(const PackageEntry& package, std::string_view version,
                                                   const UpdateConfig& config, const ProgressChannel& channel);

}  // namespace orlix::self_update
