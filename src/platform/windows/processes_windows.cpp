#include <windows.h>

#include "platform/os_error_text.hpp"
#include "platform/processes.hpp"

namespace orlix::platform {
namespace {

// The program's own name, quoted, is its whole command line: the game gets no arguments.
std::wstring command_line_for(const std::filesystem::path& program) { return L"\"" + program.native() + L"\""; }

class WindowsProcessStarter final : public ProcessStarter {
public:
    std::optional<OsError> start_detached(const std::filesystem::path& program) const override {
        std::wstring command_line = command_line_for(program);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // Inherited handles, environment and working directory.
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            return last_os_error();
        }
        // Let the game go: the launcher neither waits for nor ends it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<ProcessStarter> make_system_process_starter() { return std::make_unique<WindowsProcessStarter>(); }

}  // namespace orlix::platform
