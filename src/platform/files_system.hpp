#pragma once
// Each system's half of files.hpp. files.cpp gathers the small writes, writes
// and reads until done and closes; these make one system call each. `file` is
// a file descriptor or a HANDLE; both systems mark "no file" with -1.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace orlix::platform::files_system {

inline constexpr std::intptr_t no_file = -1;

// One write: how many of the bytes, from the first, the system took. Fails
// with the system's text.
Result<std::size_t> write_some(std::intptr_t file, std::span<const std::uint8_t> data);

// One read into `into`: how many bytes came, 0 at the end. Fails with the
// system's text.
Result<std::size_t> read_some(std::intptr_t file, std::span<char> into);

// Closes `file`; fails with the system's text when the close reports one.
Status close(std::intptr_t file);

// Sets aside `size` bytes without changing the file's size; a hint.
void reserve(std::intptr_t file, std::uint64_t size);

// Shared (files.cpp): reads up to `limit` bytes and closes `file`.
Result<std::string> read_and_close(std::intptr_t file, std::size_t limit);

}  // namespace orlix::platform::files_system
