#pragma once
// The operating system's failure text as the player sees it:
// "<system message> (os error <number>)".

#include <cerrno>
#include <string>
#include <system_error>

namespace orlix {

// A failure with the system's own message for its code, as the platform layer
// reports it (FormatMessageW on Windows, strerror elsewhere).
struct OsError {
    long code = 0;
    std::string message;  // without a trailing line break
};

std::string to_text(const OsError& error);

inline std::string os_error_text(const std::error_code& error) { return to_text(OsError{error.value(), error.message()}); }

// For a C library call that reported its failure in errno.
inline std::string os_error_text_from_errno(int error_number) {
    return os_error_text(std::error_code(error_number, std::system_category()));
}

}  // namespace orlix
