#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/locations.hpp"

namespace orlix::platform {
namespace {

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W (Windows 11, Server 2022) gives SYSTEM processes their own
// directory. It is looked up at run time: mingw-w64's headers and older
// systems, Wine 8 among them, lack it.
GetTempPathFunction temp_path_function() {
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        if (FARPROC found = GetProcAddress(kernel, "GetTempPath2W")) return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(found));
    }
    return &GetTempPathW;
}

class WindowsLocations final : public SystemLocations {
public:
    std::filesystem::path temp_dir() const override {
        const GetTempPathFunction get_temp_path = temp_path_function();
        std::vector<wchar_t> buffer(MAX_PATH + 1);
        for (;;) {
            const DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
            if (length == 0) return std::filesystem::path(L".");
            if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
            buffer.resize(length + 1);
        }
    }

    std::optional<std::filesystem::path> executable_path() const override {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::nullopt;
            // A full buffer means the path was cut short.
            if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
            if (buffer.size() >= 32768) return std::nullopt;
            buffer.resize(buffer.size() * 2);
        }
    }

    std::optional<std::filesystem::path> player_data_dir() const override {
        PWSTR raw = nullptr;
        // Not created here: the caller only names it.
        const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &raw);
        std::optional<std::filesystem::path> folder;
        if (SUCCEEDED(result) && raw) folder = std::filesystem::path(raw) / L"Orlix Launcher";
        CoTaskMemFree(raw);
        return folder;
    }
};

}  // namespace

std::unique_ptr<SystemLocations> make_system_locations() { return std::make_unique<WindowsLocations>(); }

}  // namespace orlix::platform
