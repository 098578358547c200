/*
 * Compile-time names of the launcher: the version comes from the build configuration, the other
 * strings are written here.
 */
#pragma once
// The launcher's compiled-in identity.

#include <string_view>

#include "orlix_build_config.hpp"

namespace orlix::identity {

inline constexpr std::string_view product_name = "Orlix";
inline constexpr std::string_view binary_name = "Launcher";
inline constexpr std::string_view version = build_config::version;
inline constexpr std::string_view identifier = "com.orlix.launcher";

}  // namespace orlix::identity
