/*
 * Buffers small writes and reads files in chunks, on top of system calls that may each move only
 * part of the bytes. An OutputFile keeps its file and buffer together in State, so a move hands
 * over both; the emptied object may then only be destroyed or assigned to. Written data may sit in
 * the buffer until close(), whose result tells whether the last of it went out.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <vector>

#include "platform/files_system.hpp"

namespace orlix::platform {
namespace {

constexpr std::size_t buffer_capacity = 64 * 1024;
namespace os = files_system;

// If the system takes 4 of 10 bytes, the next round offers the remaining 6.
Status write_all(std::intptr_t file, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        auto written = os::write_some(file, data);
        if (!written) return written.failure();
        data = data.subspan(*written);
    }
    return Ok{};
}

}  // namespace

struct OutputFile::State {
    std::intptr_t file = os::no_file;
    std::vector<std::uint8_t> buffer;

    Status flush() {
        if (buffer.empty()) return Ok{};
        auto written = write_all(file, buffer);
        // Cleared even after a failure, so a later flush does not repeat bytes that may already be
        // in the file.
        buffer.clear();
        return written;
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

OutputFile::~OutputFile() {
    if (!m_state || m_state->file == os::no_file) return;
    (void)m_state->flush();
    (void)os::close(m_state->file);
}

OutputFile OutputFile::adopt(std::intptr_t native_file) {
    auto state = std::make_unique<State>();
    state->file = native_file;
    state->buffer.reserve(buffer_capacity);
    return OutputFile(std::move(state));
}

Status OutputFile::write(std::span<const std::uint8_t> data) {
    State& state = *m_state;
    // With 60000 bytes buffered, 6000 more would exceed 65536, so the buffer goes out first; a sum
    // of exactly 65536 still fits.
    if (state.buffer.size() + data.size() > buffer_capacity) {
        if (auto flushed = state.flush(); !flushed) return flushed;
    }
    // The buffer is empty by now, since any buffered byte plus this much data forced a flush
    // above, so the bytes keep their order.
    if (data.size() >= buffer_capacity) return write_all(state.file, data);
    state.buffer.insert(state.buffer.end(), data.begin(), data.end());
    return Ok{};
}

void OutputFile::reserve(std::uint64_t size) {
    if (size == 0 || m_state->file == os::no_file) return;
    os::reserve(m_state->file, size);
}

Status OutputFile::close() {
    State& state = *m_state;
    if (state.file == os::no_file) return Ok{};
    auto flushed = state.flush();
    const std::intptr_t file = state.file;
    // Marked closed before the call, so that neither a second close() nor the destructor closes
    // the same handle again, even when closing fails.
    state.file = os::no_file;
    auto closed = os::close(file);
    if (!flushed) return flushed;
    return closed;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    return read_file_up_to(path, std::string().max_size());
}

Result<std::string> files_system::read_and_close(std::intptr_t file, std::size_t limit) {
    std::string text;
    char chunk[16 * 1024];
    while (text.size() < limit) {
        // The limit caps each read: with 20000, the first asks for 16384 bytes and, if filled, the
        // second for 3616.
        auto got = read_some(file, std::span<char>(chunk, std::min(sizeof chunk, limit - text.size())));
        if (!got) {
            (void)close(file);
            return got.failure();
        }
        if (*got == 0) break;
        text.append(chunk, *got);
    }
    (void)close(file);
    return text;
}

}  // namespace orlix::platform
