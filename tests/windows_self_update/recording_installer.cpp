// Stand-in for an installer or msiexec: records the command line it was
// started with (UTF-16) in the file named by ORLIX_RECORD_FILE, then ends.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain() {
    wchar_t record[MAX_PATH];
    if (!GetEnvironmentVariableW(L"ORLIX_RECORD_FILE", record, MAX_PATH)) return 2;
    FILE* file = _wfopen(record, L"wb");
    if (!file) return 3;
    const wchar_t* line = GetCommandLineW();
    std::fwrite(line, sizeof(wchar_t), std::wcslen(line), file);
    std::fclose(file);
    return 0;
}
