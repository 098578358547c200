#include <windows.h>

#include "platform/os_error_text.hpp"
#include "platform/processes.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/system_calls.hpp"

namespace orlix::platform {
namespace {

// The program's own name, quoted, is its whole command line: the game gets no
// arguments. It stays the path as given: the game reads it as its argv[0].
std::wstring command_line_for(const std::filesystem::path& program) { return L"\"" + program.native() + L"\""; }

class WindowsProcessStarter final : public ProcessStarter {
public:
    std::optional<OsError> start_detached(const std::filesystem::path& program) const override {
        std::wstring command_line = command_line_for(program);
        // The system finds the program by its extended-length path, so one
        // past 260 characters starts too.
        const std::filesystem::path system_path = windows::long_path(program);
        windows::note_system_call(L"CreateProcessW", {system_path.native(), command_line});
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // Inherited handles, environment and working directory.
        if (!CreateProcessW(system_path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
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
