/*
 * Creates, moves and flushes files so that an existing file is never overwritten, and answers a
 * few questions about the process and its host. Creation and moving let the system decide in one
 * call whether the name is free, and report a taken name as Created::AlreadyExists rather than as
 * a failure. Other errors come back with the system's text.
 */
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "base/handle.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

void close_file(HANDLE handle) { CloseHandle(handle); }
using FileHandle = Handle<void, &close_file>;

bool names_taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

// Empty input skips the loop and leaves an empty new file. CREATE_NEW both tests for the name and
// claims it, so two processes cannot both get Created::Yes for it.
Result<Created> create_file_exclusively(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path target = windows::long_path(path);
    FileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        (void)file.release();
        if (names_taken(GetLastError())) return Created::AlreadyExists;
        return windows::last_error_failure();
    }
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so large input goes out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), piece, &written, nullptr)) {
            const Failure failure = windows::last_error_failure();
            // The handle shares nothing, so DeleteFileW would fail while it is open. The failure
            // is captured first because both calls can change the last error.
            file.reset();
            DeleteFileW(target.c_str());
            return failure;
        }
        bytes = bytes.subspan(written);
    }
    return Created::Yes;
}

Result<Created> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path source = windows::long_path(from);
    const std::filesystem::path target = windows::long_path(to);
    // Without MOVEFILE_REPLACE_EXISTING a taken target name fails, and without
    // MOVEFILE_COPY_ALLOWED so does a move to another volume.
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        if (names_taken(GetLastError())) return Created::AlreadyExists;
        return windows::last_error_failure();
    }
    return Created::Yes;
}

Status flush_file_to_disk(const std::filesystem::path& path) {
    const std::filesystem::path target = windows::long_path(path);
    // FlushFileBuffers needs a handle with write access, though nothing is written here.
    FileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        (void)file.release();
        return windows::last_error_failure();
    }
    if (!FlushFileBuffers(file.get())) return windows::last_error_failure();
    return Ok{};
}

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

std::string host_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return "unknown";
    // On success size holds the length without the terminating null.
    return windows::to_utf8(std::wstring_view(name, size));
}

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace orlix::platform
