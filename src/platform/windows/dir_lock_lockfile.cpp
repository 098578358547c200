/*
 * Guards a directory by holding an exclusive byte-range lock on a file inside it, without ever
 * waiting for another holder. try_acquire opens or creates the lock file, clears away a reparse
 * point that stands in its place, then asks for the lock on the open handle. An empty optional
 * means the lock was not obtained, while a Failure carries a system error. The lock lives as long
 * as the handle kept in DirLock, and release gives up both.
 */
#include "platform/dir_lock.hpp"

#include <windows.h>

#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

Failure last_error() { return windows::last_error_failure(); }

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int attempts = 4;

bool is_reparse_point(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Deletes the reparse point at `path` as itself.
Status remove_reparse_point(const std::filesystem::path& path) {
    // DELETE access is what the disposition call below needs, and FILE_FLAG_BACKUP_SEMANTICS lets
    // a link to a directory open too.
    const HANDLE link = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE) return last_error();
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool removed = ::SetFileInformationByHandle(link, FileDispositionInfo, &disposition, sizeof disposition);
    // The error is read before CloseHandle, which could overwrite it. The delete itself takes
    // effect once the handle is closed.
    auto failure = removed ? Status{} : Status{last_error()};
    ::CloseHandle(link);
    return failure;
}

}  // namespace

Result<std::optional<DirLock>> DirLock::try_acquire(const DirHandle& dir, const std::filesystem::path& name) {
    return try_acquire(dir.resolved_path() / name);
}

Result<std::optional<DirLock>> DirLock::try_acquire(const std::filesystem::path& path) {
    const std::filesystem::path lock_file = windows::long_path(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    // Another process can put a new reparse point there between the removal and the next open, so
    // the number of rounds is bounded.
    for (int attempt = 0; attempt < attempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        // FILE_SHARE_DELETE lets the run that holds the lock delete the staging
        // directory, lock file included, when it finishes. A reparse point in
        // the file's place is opened as itself, never followed, and removed.
        file = ::CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) return last_error();
        if (!is_reparse_point(file)) break;
        ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (auto removed = remove_reparse_point(lock_file); !removed) return removed.failure();
    }
    // Reached without a handle only when every round met a reparse point; the caller gets the same
    // answer as for a held lock.
    if (file == INVALID_HANDLE_VALUE) return std::optional<DirLock>();
    DirLock lock(reinterpret_cast<std::intptr_t>(file));
    // A zeroed OVERLAPPED starts the range at offset 0, and the two MAXDWORD halves stretch it
    // past any real end of file, so even an empty file can be locked.
    OVERLAPPED whole_file{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_file)) {
        return std::optional<DirLock>(std::move(lock));
    }
    // LOCKFILE_FAIL_IMMEDIATELY turns a lock held through another handle into this error instead
    // of a wait.
    if (::GetLastError() == ERROR_LOCK_VIOLATION) return std::optional<DirLock>();
    return last_error();
}

void DirLock::release() noexcept {
    if (m_handle == no_handle) return;
    // Closing the handle releases the byte-range lock with it.
    ::CloseHandle(as_handle(m_handle));
    m_handle = no_handle;
}

}  // namespace orlix::platform
