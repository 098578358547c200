#pragma once
// The system's own message for an error code, as OsError carries it.

#include "base/os_error.hpp"

namespace orlix::platform {

// errno on Linux, a GetLastError code on Windows.
OsError os_error(long code);

// The calling thread's last error (errno, GetLastError).
OsError last_os_error();

}  // namespace orlix::platform
