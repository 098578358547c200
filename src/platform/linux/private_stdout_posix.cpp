/*
 * Keeps the original stdout for the returned stream and points descriptor 1 at stderr, so stray
 * prints cannot mix into it.
 */
#include "platform/private_stdout.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace orlix::platform {

OutputStream make_stdout_private() {
    // Text already buffered must leave before the descriptor changes.
    std::fflush(stdout);
    // Close-on-exec, so started programs never receive the copy.
    const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return OutputStream();
    OutputStream stream(::fdopen(copy, "w"));
    if (!stream) {
        ::close(copy);
        return OutputStream();
    }
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return OutputStream();
    return stream;
}

}  // namespace orlix::platform
