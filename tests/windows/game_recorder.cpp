// Stands in for the game on the host road (scripts/windows-host-road.sh):
// installed as Orlix.exe, it reads the launcher token the launcher left in the
// user's temporary directory and writes it, then the directory it runs from,
// one a line, into the file named by ORLIX_GAME_RECORD (inherited from the
// launcher, since the game gets no arguments).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring own_directory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\'));
}

}  // namespace

int main() {
    wchar_t record[MAX_PATH];
    if (GetEnvironmentVariableW(L"ORLIX_GAME_RECORD", record, MAX_PATH) == 0) return 3;
    wchar_t temp[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temp) == 0) return 4;
    std::ifstream token_file((std::wstring(temp) + L"orlix_launch.token").c_str(), std::ios::binary);
    std::ostringstream token;
    token << token_file.rdbuf();
    // Written whole under another name first, so a reader never sees half.
    const std::wstring partial = std::wstring(record) + L".part";
    {
        std::ofstream out(partial.c_str(), std::ios::binary);
        out << token.str() << "\n" << utf8(own_directory()) << "\n";
        if (!out) return 5;
    }
    return MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
