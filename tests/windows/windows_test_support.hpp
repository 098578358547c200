#pragma once
// Small helpers shared by the tests that run under Wine.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "commands/event_sink.hpp"

namespace orlix::wintest {

// The directory of the running test program (the build's bin/).
inline std::filesystem::path program_dir() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Counts what a command emits, for tests that check only how many events came.
class CountingSink final : public EventSink {
public:
    void emit(std::string_view, std::string) override { ++count; }
    int count = 0;
};

// A fresh directory under the temporary directory, removed afterwards.
class ScratchDir {
public:
    explicit ScratchDir(const std::wstring& name) {
        m_path = std::filesystem::temp_directory_path() / (L"orlix-test-" + name + L"-" + std::to_wstring(GetCurrentProcessId()));
        // An earlier run may have left one behind (process ids repeat, and a
        // tree deeper than MAX_PATH may not go): it is reused as it stands.
        remove();
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() { remove(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    // Through the extended-length form, as far as the runtime's remove_all
    // takes it; some tests build trees deeper than MAX_PATH below it.
    void remove() const {
        std::error_code ignored;
        std::filesystem::remove_all(L"\\\\?\\" + m_path.native(), ignored);
    }

    std::filesystem::path m_path;
};

}  // namespace orlix::wintest
