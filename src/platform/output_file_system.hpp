#pragma once
// Each system's half of OutputFile (files.hpp): output_file.cpp gathers the
// small writes and writes until every byte is taken, these pass the bytes to
// the system. `file` is a file
// descriptor or a HANDLE; both systems mark "no file" with -1.

#include <cstdint>
#include <span>

#include "base/result.hpp"

namespace orlix::platform::output_file_system {

inline constexpr std::intptr_t no_file = -1;

// One write of the system's: how many of the bytes, from the first, it took.
// Fails with the system's text.
Result<std::size_t> write_some(std::intptr_t file, std::span<const std::uint8_t> data);

// Closes `file`; fails with the system's text when the close reports one.
Status close(std::intptr_t file);

// Sets aside `size` bytes without changing the file's size; a hint.
void reserve(std::intptr_t file, std::uint64_t size);

}  // namespace orlix::platform::output_file_system
