#pragma once
// Plain file access with the operating system's own failure texts
// ("<system message> (os error <n>)"), which the C++ streams do not keep.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

namespace orlix::platform {

// A file opened for writing: created, or truncated when it exists. Small writes
// are gathered in a fixed buffer so that a stream of small pieces costs few
// system calls, large ones go to the system as they are; close() writes what
// is left and reports any failure.
class OutputFile {
public:
    static Result<OutputFile> create(const std::filesystem::path& path);
    // Takes over a file already open for writing (a file descriptor or a HANDLE).
    static OutputFile adopt(std::intptr_t native_file);

    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;
    ~OutputFile();  // writes what is buffered and closes, ignoring failures

    Status write(std::span<const std::uint8_t> data);
    Status close();

    // Asks the file system to set aside `size` bytes for the file without
    // changing its size, so that a file cut short holds what was written and
    // nothing more. A hint: a file system that cannot do it is no failure.
    void reserve(std::uint64_t size);

private:
    struct State;
    explicit OutputFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Opens an existing file for reading as a standard stream buffer, for the ZIP
// reader, which reads through standard streams on every system. On Windows
// the system opens it by its extended-length path, so a staged archive deep
// below a long installation directory opens too. Fails with the system's text.
Result<std::unique_ptr<std::filebuf>> open_input_stream(const std::filesystem::path& path);

// Reads a whole (small) file.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Reads at most `limit` bytes from the start of a file: a caller that passes
// one more than it accepts learns whether the file is larger, without holding
// the whole of a huge file.
Result<std::string> read_file_up_to(const std::filesystem::path& path, std::size_t limit);

// Reads a small record whole: a regular file of at most `limit` bytes, opened
// without following a link in its own place, so that a link (to /dev/zero, to
// a huge file), a FIFO, a device or a directory never blocks or floods the
// reader. Fails with the system's text, with small_file_not_regular_text or
// with small_file_too_large_text.
Result<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);
inline constexpr const char* small_file_not_regular_text = "not a regular file";
inline constexpr const char* small_file_too_large_text = "file too large";

}  // namespace orlix::platform
