/*
 * Holds the product's names, version and identifier as inline compile-time constants, so including
 * files share one definition of each.
 */
#pragma once
// The launcher's compiled-in identity.

#include <string_view>

namespace orlix::identity {

inline constexpr std::string_view product_name = "Orlix";
inline constexpr std::string_view binary_name = "Launcher";
inline constexpr std::string_view version = "0.1.9";
inline constexpr std::string_view identifier = "com.orlix.launcher";

}  // namespace orlix::identity
