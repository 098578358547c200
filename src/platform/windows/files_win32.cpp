#include "platform/files.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <system_error>

#include "base/os_error.hpp"
#include "platform/files_system.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/system_calls.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

Failure last_error() { return windows::last_error_failure(); }

HANDLE open_for_reading(const std::filesystem::path& path) {
    const std::filesystem::path system_path = windows::long_path(path);
    windows::note_system_call(L"CreateFileW", {system_path.native()});
    return ::CreateFileW(system_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    // CREATE_ALWAYS truncates an existing file; a read-only file or one that the
    // running game holds open fails here with the system's text.
    const std::filesystem::path system_path = windows::long_path(path);
    windows::note_system_call(L"CreateFileW", {system_path.native()});
    // FILE_SHARE_READ lets others read the file during the writing but not open it for writing.
    const HANDLE file = ::CreateFileW(system_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    return adopt(reinterpret_cast<std::intptr_t>(file));
}

namespace files_system {

Result<std::size_t> write_some(std::intptr_t file, std::span<const std::uint8_t> data) {
    // WriteFile takes a 32-bit count: a gigabyte at a time.
    const DWORD piece = data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(file), data.data(), piece, &written, nullptr)) return last_error();
    return std::size_t{written};
}

Result<std::size_t> read_some(std::intptr_t file, std::span<char> into) {
    const DWORD wanted = into.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(into.size());
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), into.data(), wanted, &got, nullptr)) return last_error();
    return std::size_t{got};
}

Status close(std::intptr_t file) {
    if (!::CloseHandle(reinterpret_cast<HANDLE>(file))) return last_error();
    return Ok{};
}

void reserve(std::intptr_t file, std::uint64_t size) {
    // The allocation, not the end of file: the size stays what was written.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    (void)::SetFileInformationByHandle(reinterpret_cast<HANDLE>(file), FileAllocationInfo, &allocation, sizeof allocation);
}

}  // namespace files_system

// The C runtime's own opening would take the plain path; the handle is opened
// here and handed to the runtime, which closes it with the stream.
Result<std::unique_ptr<std::filebuf>> open_input_stream(const std::filesystem::path& path) {
    const HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    // Cleared so that a zero after a failure shows that the runtime set no code; EMFILE then
    // stands in for it.
    errno = 0;
    const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    // Without a descriptor the handle still belongs to this function. Once there is one, closing
    // the descriptor closes the handle too, which is why the later failure path calls _close
    // instead.
    if (descriptor == -1) {
        const int error = errno ? errno : EMFILE;
        ::CloseHandle(file);
        return fail(os_error_text(std::error_code(error, std::generic_category())));
    }
    // A one-byte buffer, as for an unbuffered stream: reads of more go
    // straight to the system.
    auto stream = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(descriptor, std::ios::in | std::ios::binary, 1);
    if (!stream->is_open()) {
        const int error = errno ? errno : EMFILE;
        ::_close(descriptor);
        return fail(os_error_text(std::error_code(error, std::generic_category())));
    }
    return std::unique_ptr<std::filebuf>(std::move(stream));
}

Result<std::string> read_file_up_to(const std::filesystem::path& path, std::size_t limit) {
    const HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    return files_system::read_and_close(reinterpret_cast<std::intptr_t>(file), limit);
}

Result<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link (any reparse point) itself,
    // which the checks below then refuse; without FILE_FLAG_BACKUP_SEMANTICS a
    // directory does not open at all.
    const std::filesystem::path system_path = windows::long_path(path);
    windows::note_system_call(L"CreateFileW", {system_path.native()});
    const HANDLE file = ::CreateFileW(system_path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        auto failure = last_error();
        ::CloseHandle(file);
        return failure;
    }
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(file) != FILE_TYPE_DISK || (info.dwFileAttributes & not_plain) != 0) {
        ::CloseHandle(file);
        return fail(small_file_not_regular_text);
    }
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > limit) {
        ::CloseHandle(file);
        return fail(small_file_too_large_text);
    }
    auto text = files_system::read_and_close(reinterpret_cast<std::intptr_t>(file),
                                            limit == std::string().max_size() ? limit : limit + 1);
    if (text && text->size() > limit) return fail(small_file_too_large_text);
    return text;
}

}  // namespace orlix::platform
