// Starts an executable installer as the launcher's update does, with the
// launcher's own argument code: installer_args_driver SETUP ARGUMENTS-FILE
// runs SETUP with executable_installer_arguments(Passive, <the arguments>)
// joined into one command line, waits for it and exits with its exit code.
// ARGUMENTS-FILE holds the launcher's arguments in UTF-8, each followed by a
// NUL byte.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/windows/wide_text.hpp"
#include "self_update/installer_args.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    std::ifstream file(std::filesystem::path(argv[2]), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        if (end == std::string::npos) return 2;
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    using namespace orlix::self_update;
    const auto installer_arguments = executable_installer_arguments(InstallMode::Passive, arguments, {});
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\" " + orlix::platform::windows::to_wide(join_arguments(installer_arguments));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("the installer did not start: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
