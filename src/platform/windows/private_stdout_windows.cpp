#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "platform/private_stdout.hpp"

namespace orlix::platform {

OutputStream make_stdout_private() {
    std::fflush(stdout);
    const HANDLE process = GetCurrentProcess();
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || err == nullptr || err == INVALID_HANDLE_VALUE) return OutputStream();
    // Not inheritable, so started programs never receive the copy.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(process, out, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return OutputStream();
    // Binary: each line ends in LF alone, as on Linux.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(copy);
        return OutputStream();
    }
    OutputStream stream(_fdopen(fd, "wb"));
    if (!stream) {
        _close(fd);
        return OutputStream();
    }
    // Programs started with inherited handles take their standard output from
    // here; the C runtime's stdout follows it too.
    SetStdHandle(STD_OUTPUT_HANDLE, err);
    _dup2(_fileno(stderr), _fileno(stdout));
    return stream;
}

}  // namespace orlix::platform
