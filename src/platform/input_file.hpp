#pragma once
// A file opened for positioned reads: each read names its offset, so one
// open file serves reads anywhere in it in any order (a delta's copies of
// its basis) without a shared position. Fails with the system's text.
//
// An InputFile is used by one thread at a time.

#include <cstdint>
#include <span>

#include "base/result.hpp"

namespace orlix::platform {

class InputFile {
public:
    // Takes over a file already open for reading (a file descriptor or a HANDLE).
    static Result<InputFile> adopt(std::intptr_t native_file);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The size when the file was opened.
    std::uint64_t size() const { return m_size; }

    // Fills `into` completely with the bytes from `offset` on. A file that
    // ends first fails with input_file_short_text.
    Status read_at(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    InputFile(std::intptr_t handle, std::uint64_t size) : m_handle(handle), m_size(size) {}
    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t m_handle = no_handle;
    std::uint64_t m_size = 0;
};

inline constexpr const char* input_file_short_text = "the file ended before the bytes that were to be read";

}  // namespace orlix::platform
