/*
 * Replaces the content of an existing file by writing a new file under a pending name, flushing it
 * and moving it over the target. Until the move, the target keeps its old content; any earlier
 * return leaves PendingFile to delete the partial file.
 */
#include <windows.h>

#include <algorithm>

#include "base/handle.hpp"
#include "platform/file_replace.hpp"
#include "platform/pending_file.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

void close_file(HANDLE handle) { CloseHandle(handle); }
using FileHandle = Handle<void, &close_file>;

}  // namespace

PendingFile::~PendingFile() {
    if (!m_kept) DeleteFileW(m_path.c_str());
}

// Windows has no permission bits to carry over; the new file takes the
// directory's inherited access rules, as the target did.
Status replace_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path target = windows::long_path(path);
    // The target must already exist; a missing one fails here, before anything is created.
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return windows::last_error_failure();
    PendingFile pending(target);
    // Declared after pending, so on an early return it is destroyed first. The file shares nothing
    // while open, and the destructor of pending could not delete it otherwise.
    FileHandle file(CreateFileW(pending.path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        (void)file.release();
        return windows::last_error_failure();
    }
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), piece, &written, nullptr)) return windows::last_error_failure();
        bytes = bytes.subspan(written);
    }
    if (!FlushFileBuffers(file.get())) return windows::last_error_failure();
    // The move needs the unshared handle closed, and the flush above needs it open.
    file.reset();
    if (!MoveFileExW(pending.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return windows::last_error_failure();
    }
    // The pending name is gone after the move, so the destructor has nothing left to delete.
    pending.keep();
    return Ok{};
}

}  // namespace orlix::platform
