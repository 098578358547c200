#include "platform/dir_handle.hpp"

#include <windows.h>

#include "platform/os_error_text.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/system_calls.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;

constexpr int link_replacement_attempts = 4;

constexpr DWORD directory_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// No FILE_SHARE_DELETE: while we hold a directory nobody renames or deletes
// it, so a name below its resolved path always lands inside it.
constexpr DWORD directory_share = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Open the name itself, never what a reparse point at it leads to.
constexpr DWORD no_follow = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t as_value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

Failure last_error() { return windows::last_error_failure(); }
Failure code_failure(DWORD code) { return fail(to_text(os_error(static_cast<long>(code)))); }

bool is_reparse_point(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool is_directory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool is_gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::optional<DWORD> attributes_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// Wine opens what a Unix symbolic link leads to even with
// FILE_FLAG_OPEN_REPARSE_POINT, and shows a link to a directory only in the
// attributes of its path. Asking the path as well changes nothing on Windows.
bool path_is_reparse_point(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && is_reparse_point(attributes);
}

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    ~OwnedHandle() {
        if (valid()) ::CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    HANDLE release() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE m_handle;
};

HANDLE open_directory_no_follow(const fs::path& path) {
    return ::CreateFileW(path.c_str(), directory_access, directory_share, nullptr, OPEN_EXISTING, no_follow, nullptr);
}

// The name itself, for deleting it.
HANDLE open_for_deletion(const fs::path& path) {
    return ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, no_follow,
                         nullptr);
}

bool mark_for_deletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The directory's path with every link resolved, so that later opens by path
// do not depend on links above the root; the given path when it cannot be had.
fs::path resolved_path_of(HANDLE handle, const fs::path& fallback) {
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD needed = ::GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (needed == 0) return fallback;
    std::wstring buffer(needed, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), needed, flags);
    if (length == 0 || length >= needed) return fallback;
    buffer.resize(length);
    return fs::path(windows::extended_length_form(buffer));
}

// A reparse point at `path` goes, as itself, before a file is made there.
Status remove_reparse_point(const fs::path& path, const fs::path& relative) {
    OwnedHandle existing(open_for_deletion(path));
    if (!existing.valid()) return Ok{};  // nothing there, or creating it will say why
    const auto attributes = attributes_of(existing.get());
    if (attributes && is_reparse_point(*attributes)) {
        if (!mark_for_deletion(existing.get())) return last_error();
        return Ok{};
    }
    // Under Wine the handle is what the link leads to: never delete that.
    if (path_is_reparse_point(path)) return fail(link_in_the_way_text(relative));
    return Ok{};
}

}  // namespace

void DirHandle::close() noexcept {
    if (m_handle == no_handle) return;
    ::CloseHandle(as_handle(m_handle));
    m_handle = no_handle;
}

// Names below the root are joined to its extended-length path, so a deep tree
// below a long root works however long the whole path gets.
Result<DirHandle> DirHandle::open(const fs::path& path) {
    const fs::path system_path = windows::long_path(path);
    OwnedHandle handle(::CreateFileW(system_path.c_str(), directory_access, directory_share, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return last_error();
    const auto attributes = attributes_of(handle.get());
    if (!attributes) return last_error();
    if (!is_directory(*attributes)) return code_failure(ERROR_DIRECTORY);
    fs::path resolved = resolved_path_of(handle.get(), system_path);
    return DirHandle(as_value(handle.release()), path, fs::path(), std::move(resolved));
}

Result<DirHandle> DirHandle::make_directories(const fs::path& relative) const {
    const auto steps = path_steps(relative);
    HANDLE again = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), as_handle(m_handle), ::GetCurrentProcess(), &again, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return last_error();
    }
    DirHandle current(as_value(again), m_path, m_relative, m_resolved);

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const fs::path target = current.m_resolved / steps[i];
        const fs::path shown = current.m_relative / steps[i];
        const DWORD in_the_way = i + 1 == steps.size() ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
        windows::note_system_call(L"CreateDirectoryW", {target.native()});
        if (!::CreateDirectoryW(target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return last_error();
        OwnedHandle handle(open_directory_no_follow(target));
        if (!handle.valid()) {
            const DWORD error = ::GetLastError();
            if (path_is_reparse_point(target)) return fail(link_in_the_way_text(shown));
            return code_failure(error);
        }
        const auto attributes = attributes_of(handle.get());
        if (!attributes) return last_error();
        if (is_reparse_point(*attributes) || path_is_reparse_point(target)) return fail(link_in_the_way_text(shown));
        if (!is_directory(*attributes)) return code_failure(in_the_way);
        current = current.child(as_value(handle.release()), steps[i]);
    }
    return current;
}

Result<std::optional<DirHandle>> DirHandle::open_subdirectory(const fs::path& name) const {
    const fs::path target = m_resolved / name;
    OwnedHandle handle(open_directory_no_follow(target));
    if (!handle.valid()) {
        const DWORD error = ::GetLastError();
        if (is_gone(error)) return std::optional<DirHandle>();
        return code_failure(error);
    }
    const auto attributes = attributes_of(handle.get());
    if (!attributes) return last_error();
    if (is_reparse_point(*attributes) || !is_directory(*attributes) || path_is_reparse_point(target)) {
        return std::optional<DirHandle>();
    }
    return std::optional<DirHandle>(child(as_value(handle.release()), name));
}

Result<OutputFile> DirHandle::create_file(const fs::path& name) const {
    const fs::path target = m_resolved / name;
    for (int attempt = 0; attempt < link_replacement_attempts; ++attempt) {
        if (auto removed = remove_reparse_point(target, m_relative / name); !removed) return removed.failure();
        // CREATE_ALWAYS truncates an existing file; a read-only file or one the
        // running game holds open fails here with the system's text.
        windows::note_system_call(L"CreateFileW", {target.native()});
        OwnedHandle file(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) return last_error();
        const auto attributes = attributes_of(file.get());
        if (attributes && !is_reparse_point(*attributes)) return OutputFile::adopt(as_value(file.release()));
        // A reparse point was planted again meanwhile: the next round removes it.
    }
    return fail(link_in_the_way_text(m_relative / name));
}

Result<InputFile> DirHandle::open_file(const fs::path& name) const {
    const fs::path target = m_resolved / name;
    // Others may read it meanwhile, never change it: the result of a delta
    // is checked against what it was made from.
    windows::note_system_call(L"CreateFileW", {target.native()});
    OwnedHandle file(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return last_error();
    const auto attributes = attributes_of(file.get());
    if (!attributes) return last_error();
    if (is_reparse_point(*attributes) || path_is_reparse_point(target)) return fail(link_in_the_way_text(m_relative / name));
    if (is_directory(*attributes)) return code_failure(ERROR_ACCESS_DENIED);
    return InputFile::adopt(as_value(file.release()));
}

Status DirHandle::move_file(const fs::path& name, const DirHandle& to, const fs::path& to_name) const {
    const fs::path source = m_resolved / name;
    const fs::path target = to.m_resolved / to_name;
    windows::note_system_call(L"MoveFileExW", {source.native(), target.native()});
    if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
    return Ok{};
}

Result<std::vector<DirEntry>> DirHandle::list() const {
    WIN32_FIND_DATAW found{};
    const fs::path pattern = m_resolved / L"*";
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
        return last_error();
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        EntryKind kind = EntryKind::File;
        if (is_reparse_point(found.dwFileAttributes)) {
            kind = EntryKind::Link;
        } else if (is_directory(found.dwFileAttributes)) {
            kind = EntryKind::Directory;
        }
        entries.push_back({fs::path(std::wstring(name)), kind});
    } while (::FindNextFileW(search, &found));
    // A listing that breaks off part-way is no shorter directory: the install
    // guard and the clean-up would judge by half of it.
    const DWORD ended = ::GetLastError();
    ::FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) return code_failure(ended);
    return entries;
}

Status DirHandle::remove_file(const fs::path& name) const {
    OwnedHandle handle(open_for_deletion(m_resolved / name));
    if (!handle.valid()) {
        const DWORD error = ::GetLastError();
        if (is_gone(error)) return Ok{};
        return code_failure(error);
    }
    const auto attributes = attributes_of(handle.get());
    if (!attributes) return last_error();
    if (is_directory(*attributes) && !is_reparse_point(*attributes)) return Ok{};
    if (!mark_for_deletion(handle.get())) return last_error();
    return Ok{};
}

bool DirHandle::remove_empty_directory(const fs::path& name) const {
    const fs::path target = m_resolved / name;
    OwnedHandle handle(open_for_deletion(target));
    if (!handle.valid()) return false;
    const auto attributes = attributes_of(handle.get());
    if (!attributes || !is_directory(*attributes) || is_reparse_point(*attributes) || path_is_reparse_point(target)) {
        return false;
    }
    // Fails with ERROR_DIR_NOT_EMPTY while anything is left inside.
    return mark_for_deletion(handle.get());
}

}  // namespace orlix::platform
