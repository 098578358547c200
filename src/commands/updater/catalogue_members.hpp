#pragma once
// The catalogue's member names and the values of a step's type, spelled once:
// the launcher reads them (version_catalogue.cpp) and the studio's tool
// writes them. A new member is added here first.

namespace orlix::updater::catalogue {

inline constexpr const char* latest_version = "latestVersion";
inline constexpr const char* current_base = "currentBase";
inline constexpr const char* versions = "versions";
// What lets a launcher with the studio's key trust the catalogue: one higher
// on every catalogue written to a store, and the time it stops being offered.
inline constexpr const char* revision = "revision";
inline constexpr const char* expires = "expires";
// Size and SHA-256 of each published side file, by version.
inline constexpr const char* file_lists = "fileLists";

// Each step of "versions".
inline constexpr const char* version = "version";
inline constexpr const char* type = "type";
inline constexpr const char* previous_version = "previousVersion";
// The step's archive (its byte count and lower-case SHA-256 hex), and the
// bytes installing it adds before its clean-up.
inline constexpr const char* size = "size";
inline constexpr const char* sha256 = "sha256";
inline constexpr const char* growth = "growth";

// A step's type: a full archive; any other value is a patch, which the tool
// writes as "patch".
inline constexpr const char* base_type = "base";
inline constexpr const char* patch_type = "patch";

}  // namespace orlix::updater::catalogue
