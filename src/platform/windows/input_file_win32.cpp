#include "platform/input_file.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

Result<InputFile> InputFile::adopt(std::intptr_t native_file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(as_handle(native_file), &size)) {
        auto failure = windows::last_error_failure();
        ::CloseHandle(as_handle(native_file));
        return failure;
    }
    return InputFile(native_file, static_cast<std::uint64_t>(size.QuadPart));
}

InputFile::InputFile(InputFile&& other) noexcept : m_handle(other.m_handle), m_size(other.m_size) {
    other.m_handle = no_handle;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this == &other) return *this;
    if (m_handle != no_handle) ::CloseHandle(as_handle(m_handle));
    m_handle = other.m_handle;
    m_size = other.m_size;
    other.m_handle = no_handle;
    return *this;
}

InputFile::~InputFile() {
    if (m_handle != no_handle) ::CloseHandle(as_handle(m_handle));
}

// The offset goes in the OVERLAPPED structure: a read at a position of its
// own on a handle opened for synchronous access.
Status InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xffffffffu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = into.size() - done;
        const DWORD wanted = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(as_handle(m_handle), into.data() + done, wanted, &got, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) return fail(input_file_short_text);
            return windows::last_error_failure();
        }
        if (got == 0) return fail(input_file_short_text);
        done += got;
    }
    return Ok{};
}

}  // namespace orlix::platform
