#pragma once
// An exclusive advisory lock on a file, held for as long as the DirLock lives:
// one update run per installation directory. The operating system drops the
// lock when the process ends, so a crashed run never leaves a stale lock.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "platform/dir_handle.hpp"

namespace orlix::platform {

class DirLock {
public:
    // Opens (creating if needed) `lock_file` and takes the lock without waiting.
    // Answers no lock when another holder has it; fails with the operating
    // system's text when the file cannot be opened or locked for another reason.
    static Result<std::optional<DirLock>> try_acquire(const std::filesystem::path& lock_file);

    // The same for the file `name` in `dir`. A link in the file's place is
    // removed, as the link itself, and the real file made: nothing outside the
    // directory is ever created or opened.
    static Result<std::optional<DirLock>> try_acquire(const DirHandle& dir, const std::filesystem::path& name);

    DirLock(DirLock&& other) noexcept;
    DirLock& operator=(DirLock&& other) noexcept;
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;
    ~DirLock();

    // Drops the lock and closes the file now; the destructor does the same.
    void release() noexcept;

private:
    explicit DirLock(std::intptr_t handle) : m_handle(handle) {}
    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t m_handle = no_handle;  // a file descriptor or a HANDLE
};

}  // namespace orlix::platform
