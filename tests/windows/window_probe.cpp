// Looks at the launcher's window from outside, as the system and the player
// would act on it, and prints what it found, one fact a line:
//   dpi=<window's DPI>
//   style maximize_box=<0|1> minimize_box=<0|1> sizing_border=<0|1>
//   start client=<w>x<h> zoomed=<0|1>
//   <how maximising was tried> client=<w>x<h> zoomed=<0|1>
//   size_command answered_at_once=<0|1>
// Waits up to 60 s for a visible window of the launcher's class. Exit status
// 0 when it found one, 2 when not. For tests/windows/window_size.sh.

#include <windows.h>

#include <cstdio>

namespace {

constexpr const wchar_t* launcher_class = L"OrlixLauncherWindow";

// Physical pixels of every window, whatever this program's own scaling.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
        if (auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))) {
            set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
        }
    }
}

HWND find_launcher_window() {
    for (int tries = 0; tries < 600; ++tries) {
        HWND window = FindWindowW(launcher_class, nullptr);
        if (window && IsWindowVisible(window)) return window;
        Sleep(100);
    }
    return nullptr;
}

void print_state(const char* moment, HWND window) {
    // Let posted answers (a restore) run first.
    Sleep(500);
    RECT client{};
    GetClientRect(window, &client);
    std::printf("%s client=%ldx%ld zoomed=%d\n", moment, client.right - client.left, client.bottom - client.top, IsZoomed(window) ? 1 : 0);
    std::fflush(stdout);
}

}  // namespace

int main() {
    become_dpi_aware();
    HWND window = find_launcher_window();
    if (!window) {
        std::printf("no launcher window\n");
        return 2;
    }
    // The window sizes itself for its monitor's scale right after it appears.
    Sleep(1000);
    using GetDpi = UINT(WINAPI*)(HWND);
    auto get_dpi = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    std::printf("dpi=%u\n", get_dpi ? get_dpi(window) : 0u);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    std::printf("style maximize_box=%d minimize_box=%d sizing_border=%d\n", (style & WS_MAXIMIZEBOX) ? 1 : 0,
                (style & WS_MINIMIZEBOX) ? 1 : 0, (style & WS_THICKFRAME) ? 1 : 0);
    print_state("start", window);

    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    print_state("maximize_command", window);

    RECT outer{};
    GetWindowRect(window, &outer);
    const LPARAM on_caption = MAKELPARAM((outer.left + outer.right) / 2, outer.top + 8);
    SendMessageTimeoutW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, on_caption, SMTO_ABORTIFHUNG, 5000, &answer);
    print_state("caption_double_click", window);

    // A program that maximises the window past the system command.
    ShowWindow(window, SW_MAXIMIZE);
    print_state("show_maximized", window);

    // Accepted, SC_SIZE would start the modal sizing loop and not answer until
    // it ends; refused, it answers at once.
    const ULONGLONG before = GetTickCount64();
    const LRESULT sent = SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_SIZE, 0, SMTO_ABORTIFHUNG, 3000, &answer);
    const bool at_once = sent != 0 && GetTickCount64() - before < 2000;
    if (!at_once) PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    std::printf("size_command answered_at_once=%d\n", at_once ? 1 : 0);
    print_state("end", window);
    return 0;
}
