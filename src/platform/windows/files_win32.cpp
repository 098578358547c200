#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

constexpr std::size_t buffer_capacity = 64 * 1024;

Failure last_error() { return windows::last_error_failure(); }

Status write_all(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, data, piece, &written, nullptr)) return last_error();
        data += written;
        size -= written;
    }
    return Ok{};
}

HANDLE open_for_reading(const std::filesystem::path& path) {
    return ::CreateFileW(windows::long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

struct OutputFile::State {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<std::uint8_t> buffer;

    Status flush() {
        if (buffer.empty()) return Ok{};
        auto written = write_all(file, buffer.data(), buffer.size());
        buffer.clear();
        return written;
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

OutputFile::~OutputFile() {
    if (!m_state || m_state->file == INVALID_HANDLE_VALUE) return;
    (void)m_state->flush();
    ::CloseHandle(m_state->file);
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    // CREATE_ALWAYS truncates an existing file; a read-only file or one that the
    // running game holds open fails here with the system's text.
    const HANDLE file = ::CreateFileW(windows::long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    return adopt(reinterpret_cast<std::intptr_t>(file));
}

OutputFile OutputFile::adopt(std::intptr_t native_file) {
    auto state = std::make_unique<State>();
    state->file = reinterpret_cast<HANDLE>(native_file);
    state->buffer.reserve(buffer_capacity);
    return OutputFile(std::move(state));
}

Status OutputFile::write(std::span<const std::uint8_t> data) {
    State& state = *m_state;
    if (state.buffer.size() + data.size() > buffer_capacity) {
        if (auto flushed = state.flush(); !flushed) return flushed;
    }
    if (data.size() >= buffer_capacity) return write_all(state.file, data.data(), data.size());
    state.buffer.insert(state.buffer.end(), data.begin(), data.end());
    return Ok{};
}

void OutputFile::reserve(std::uint64_t size) {
    if (size == 0 || m_state->file == INVALID_HANDLE_VALUE) return;
    // The allocation, not the end of file: the size stays what was written.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    (void)::SetFileInformationByHandle(m_state->file, FileAllocationInfo, &allocation, sizeof allocation);
}

Status OutputFile::close() {
    State& state = *m_state;
    if (state.file == INVALID_HANDLE_VALUE) return Ok{};
    auto flushed = state.flush();
    const HANDLE file = state.file;
    state.file = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(file) && flushed) return last_error();
    return flushed;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    return read_file_up_to(path, std::string().max_size());
}

namespace {

// Reads up to `limit` bytes and closes `file`.
Result<std::string> read_and_close(HANDLE file, std::size_t limit) {
    std::string text;
    char chunk[16 * 1024];
    while (text.size() < limit) {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, limit - text.size()));
        if (!::ReadFile(file, chunk, wanted, &got, nullptr)) {
            auto failure = last_error();
            ::CloseHandle(file);
            return failure;
        }
        if (got == 0) break;
        text.append(chunk, got);
    }
    ::CloseHandle(file);
    return text;
}

}  // namespace

Result<std::string> read_file_up_to(const std::filesystem::path& path, std::size_t limit) {
    const HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    return read_and_close(file, limit);
}

Result<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link (any reparse point) itself,
    // which the checks below then refuse; without FILE_FLAG_BACKUP_SEMANTICS a
    // directory does not open at all.
    const HANDLE file = ::CreateFileW(windows::long_path(path).c_str(), GENERIC_READ,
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
    auto text = read_and_close(file, limit == std::string().max_size() ? limit : limit + 1);
    if (text && text->size() > limit) return fail(small_file_too_large_text);
    return text;
}

}  // namespace orlix::platform
