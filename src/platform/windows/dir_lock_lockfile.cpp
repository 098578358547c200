#include "platform/dir_lock.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

Failure last_error() { return windows::last_error_failure(); }

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

Result<std::optional<DirLock>> DirLock::try_acquire(const std::filesystem::path& lock_file) {
    // FILE_SHARE_DELETE lets the run that holds the lock delete the staging
    // directory, lock file included, when it finishes.
    const HANDLE file = ::CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    DirLock lock(reinterpret_cast<std::intptr_t>(file));
    OVERLAPPED whole_file{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_file)) {
        return std::optional<DirLock>(std::move(lock));
    }
    if (::GetLastError() == ERROR_LOCK_VIOLATION) return std::optional<DirLock>();
    return last_error();
}

DirLock::DirLock(DirLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = no_handle; }

DirLock& DirLock::operator=(DirLock&& other) noexcept {
    if (this != &other) {
        release();
        m_handle = other.m_handle;
        other.m_handle = no_handle;
    }
    return *this;
}

DirLock::~DirLock() { release(); }

void DirLock::release() noexcept {
    if (m_handle == no_handle) return;
    // Closing the handle releases the byte-range lock with it.
    ::CloseHandle(as_handle(m_handle));
    m_handle = no_handle;
}

}  // namespace orlix::platform
