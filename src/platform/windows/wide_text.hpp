#pragma once
// UTF-8 and UTF-16 for the Windows API, and its failures as text.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix::platform::windows {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// "<system message> (os error <n>)" for GetLastError().
Failure last_error_failure();

}  // namespace orlix::platform::windows
