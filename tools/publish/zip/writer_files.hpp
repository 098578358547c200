#pragma once
// The writer's files, through standard C++ streams only (as the reader's
// archive_file does), so they build unchanged for every platform.
//
// Failure texts: "<path>: <system message> (os error <n>)".

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace orlix::zip {

// The path as the system must be given it: on Windows full and with the
// extended-length prefix, so deep trees open too; elsewhere as it is.
std::filesystem::path system_form(const std::filesystem::path& path);

// A path as UTF-8 for failure texts.
std::string display_path(const std::filesystem::path& path);

// The bytes of one source, read front to back: a file, or bytes the caller holds.
class SourceInput {
public:
    static Result<SourceInput> open(const std::variant<std::filesystem::path, std::string>& content);

    // Reads until `into` is full or the source ends; answers how many bytes came.
    Result<std::size_t> read(std::span<std::uint8_t> into);

    // The source's name for failure texts.
    const std::string& label() const { return m_label; }

private:
    SourceInput() = default;

    std::unique_ptr<std::filebuf> m_file;
    std::string_view m_bytes;  // when the caller holds the bytes
    std::string m_label;
};

// The archive being written: sequential writes, plus seeks back to rewrite a
// header or an entry's data in place.
class OutputFile {
public:
    static Result<OutputFile> create(const std::filesystem::path& path);

    std::uint64_t position() const { return m_position; }

    Status write(std::span<const std::uint8_t> bytes);
    Status seek(std::uint64_t offset);

    // Flushes and closes, cutting the file at `size` when earlier writes went
    // further (an entry rewritten shorter, as stored).
    Status finish(std::uint64_t size);

private:
    OutputFile(std::unique_ptr<std::filebuf> file, std::unique_ptr<char[]> buffer, std::filesystem::path path)
        : m_file(std::move(file)), m_buffer(std::move(buffer)), m_path(std::move(path)) {}
    Failure failure(int error_number) const;

    std::unique_ptr<std::filebuf> m_file;
    std::unique_ptr<char[]> m_buffer;
    std::filesystem::path m_path;
    std::uint64_t m_position = 0;
    std::uint64_t m_high_water = 0;  // the furthest any write reached
};

}  // namespace orlix::zip
