#include <windows.h>

#include "base/handle.hpp"
#include "platform/os_error_text.hpp"
#include "platform/private_file.hpp"

namespace orlix::platform {
namespace {

void close_handle(void* handle) { CloseHandle(handle); }
using FileHandle = Handle<void, &close_handle>;

}  // namespace

// The user's temporary directory on Windows is private to the user, so the
// file needs no protection beyond the directory's own.
std::optional<OsError> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_os_error();
    FileHandle file(raw);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr)) return last_os_error();
        written += done;
    }
    if (!CloseHandle(file.release())) return last_os_error();
    return std::nullopt;
}

}  // namespace orlix::platform
