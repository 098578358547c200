#pragma once
// Where an s3://bucket/prefix store is and how to sign for it. The endpoint,
// region and keys come from the environment or a profile file, never from
// the command line (where other users of the machine could read them):
//   ORLIX_S3_ENDPOINT           https://host[:port] (http:// only on this machine)
//   ORLIX_S3_REGION             the signing region; us-east-1 when not given
//   ORLIX_S3_ACCESS_KEY_ID, ORLIX_S3_SECRET_ACCESS_KEY
//   ORLIX_S3_PART_SIZE          bytes per part of an upload in parts (64 MiB);
//                               larger files go up in parts
//   ORLIX_S3_PROFILE            a file of "name = value" lines (endpoint,
//                               region, access_key_id, secret_access_key,
//                               part_size; "#" starts a comment); a variable wins
// Pure logic but for load_s3_config, which reads the profile file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/load_settings.hpp"
#include "base/result.hpp"

namespace orlix::publish {

struct S3Config {
    std::string endpoint;  // no trailing "/"
    std::string region = "us-east-1";
    std::string bucket;
    std::string prefix;  // "" or "a/b", no "/" at either end
    std::string access_key;
    std::string secret_key;
    std::uint64_t part_size = 64u << 20;
};

bool is_s3_location(std::string_view location);

// Fails with a text naming the variable or the profile's line at fault.
Result<S3Config> parse_s3_config(std::string_view location, const EnvironmentLookup& environment,
                                 const std::optional<std::string>& profile_text);

Result<S3Config> load_s3_config(std::string_view location, const EnvironmentLookup& environment);

// "s3://bucket/prefix", as texts name the store.
std::string s3_address(const S3Config& config);

}  // namespace orlix::publish
