/*
 * Formats an OsError in the same shape as os_error_text.
 */
#include "base/os_error.hpp"

namespace orlix {

std::string to_text(const OsError& error) {
    return error.message + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace orlix
