#include <cerrno>
#include <cstring>

#include "platform/os_error_text.hpp"

namespace orlix::platform {
namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char* message_of(char* result, const char*) { return result; }
[[maybe_unused]] const char* message_of(int status, const char* buffer) { return status == 0 ? buffer : "Unknown error"; }

}  // namespace

OsError os_error(long code) {
    char buffer[256] = {};
    return {code, message_of(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer)};
}

OsError last_os_error() { return os_error(errno); }

}  // namespace orlix::platform
