// Stands in for Launcher.exe in the installer's tests under Wine:
//   - writes the arguments it got, as the C runtime splits the command line
//     (the launcher's own reading), to the file named by ORLIX_ARGV_RECORD:
//     UTF-8, each followed by a NUL byte;
//   - when ORLIX_HOLD_UNTIL names a file, keeps running (so its executable is
//     in use) until that file exists, two minutes at most.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t path[MAX_PATH];
    if (GetEnvironmentVariableW(L"ORLIX_ARGV_RECORD", path, MAX_PATH)) {
        FILE* file = _wfopen(path, L"wb");
        if (!file) return 3;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = utf8(argv[i]);
            std::fwrite(argument.data(), 1, argument.size() + 1, file);  // with its NUL
        }
        std::fclose(file);
    }
    if (GetEnvironmentVariableW(L"ORLIX_HOLD_UNTIL", path, MAX_PATH)) {
        for (int waited = 0; waited < 1200 && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES; ++waited) Sleep(100);
    }
    return 0;
}
