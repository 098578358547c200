#pragma once
// Each system's half of OutputFile (files.hpp): output_file.cpp gathers the
// small writes, these pass the bytes to the system. `file` is a file
// descriptor or a HANDLE; both systems mark "no file" with -1.

#include <cstdint>
#include <span>

#include "base/result.hpp"

namespace orlix::platform::output_file_system {

inline constexpr std::intptr_t no_file = -1;

// Writes every byte or fails with the system's text.
Status write_all(std::intptr_t file, std::span<const std::uint8_t> data);

// Closes `file`; fails with the system's text when the close reports one.
Status close(std::intptr_t file);

// Sets aside `size` bytes without changing the file's size; a hint.
void reserve(std::intptr_t file, std::uint64_t size);

}  // namespace orlix::platform::output_file_system
