#pragma once
// The catalogue's member names and the values of a step's type, spelled once:
// the launcher reads them (version_catalogue.cpp) and the studio's tool
// writes them. A new member is added here first.

namespace orlix::updater::catalogue {

inline constexpr const char* latest_version = "latestVersion";
inline constexpr const char* current_base = "currentBase";
inline constexpr const char* versions = "versions";

// Each step of "versions".
inline constexpr const char* version = "version";
inline constexpr const char* type = "type";
inline constexpr const char* previous_version = "previousVersion";

// A step's type: a full archive; any other value is a patch, which the tool
// writes as "patch".
inline constexpr const char* base_type = "base";
inline constexpr const char* patch_type = "patch";

}  // namespace orlix::updater::catalogue
