#pragma once
// The reader's failure texts. Callers show them as they stand, so they are
// fixed here once.

#include <string>
#include <string_view>

namespace orlix::zip::texts {

inline constexpr std::string_view unsupported_method = "unsupported Zip archive: Compression method not supported";
inline constexpr std::string_view password_required = "unsupported Zip archive: Password required to decrypt file";
inline constexpr std::string_view invalid_checksum = "Invalid checksum";

inline std::string invalid(std::string_view what) { return "invalid Zip archive: " + std::string(what); }

}  // namespace orlix::zip::texts
