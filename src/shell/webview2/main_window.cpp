#include "shell/webview2/main_window.hpp"

#include "platform/windows/wide_text.hpp"
#include "shell/window_background.hpp"

namespace orlix::shell::webview2 {
namespace {

constexpr const wchar_t* window_class = L"OrlixLauncherWindow";
constexpr UINT wake_message = WM_APP + 1;
// A fixed size: no sizing border, and no WS_MAXIMIZEBOX beside
// WS_MINIMIZEBOX, so the maximise button is drawn disabled and the system menu
// greys Maximize and Size. The layout is made for the one size.
constexpr DWORD window_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD window_ex_style = 0;

HICON load_icon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

Status register_class() {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.style = CS_HREDRAW | CS_VREDRAW;
    description.lpfnWndProc = DefWindowProcW;  // until the window has its object
    description.hInstance = GetModuleHandleW(nullptr);
    description.hIcon = load_icon(GetSystemMetrics(SM_CXICON));
    description.hIconSm = load_icon(GetSystemMetrics(SM_CXSMICON));
    description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The page's background from the first frame, not white until it draws.
    description.hbrBackground = CreateSolidBrush(RGB(page_background.red, page_background.green, page_background.blue));
    description.lpszClassName = window_class;
    if (!RegisterClassExW(&description) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return platform::windows::last_error_failure();
    }
    return Ok{};
}

// The outer size whose client area is `width` x `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
    RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    AdjustWindowRectExForDpi(&rect, window_style, FALSE, window_ex_style, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

bool is_refused_command(WPARAM command) {
    const WPARAM kind = command & 0xFFF0;
    return kind == SC_MAXIMIZE || kind == SC_SIZE;
}

}  // namespace

SIZE MainWindow::fixed_outer_size(UINT dpi) const { return outer_size(m_logical_size.cx, m_logical_size.cy, dpi); }

Result<std::unique_ptr<MainWindow>> MainWindow::open(const WindowConfig& config, Events events) {
    if (auto registered = register_class(); !registered) return registered.failure();
    std::unique_ptr<MainWindow> self(new MainWindow(std::move(events)));
    const std::wstring title = platform::windows::to_wide(config.title);
    // Created hidden at the system's position, then sized for the DPI of the
    // monitor it landed on.
    HWND window = CreateWindowExW(window_ex_style, window_class, title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return platform::windows::last_error_failure();
    self->m_window = window;
    self->m_wake_target = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));

    self->m_logical_size = {config.width, config.height};
    const SIZE size = outer_size(config.width, config.height, GetDpiForWindow(window));
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    return self;
}

MainWindow::~MainWindow() {
    if (!m_window) return;
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

RECT MainWindow::client_rect() const {
    RECT rect{};
    GetClientRect(m_window, &rect);
    return rect;
}

void MainWindow::post_wake() const { PostMessageW(m_wake_target, wake_message, 0, 0); }

int MainWindow::run_message_loop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(window, message, wparam, lparam);
}

LRESULT MainWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case wake_message:
            if (m_events.woken) m_events.woken();
            return 0;
        case WM_SIZE:
            // Maximised by a call that bypassed the system command: back to normal.
            if (wparam == SIZE_MAXIMIZED) PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
            if (wparam != SIZE_MINIMIZED && m_events.resized) m_events.resized(client_rect());
            return 0;
        case WM_DPICHANGED: {
            // The system's suggested place, with the logical size at the new scale.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            const SIZE size = fixed_outer_size(HIWORD(wparam));
            SetWindowPos(window, nullptr, suggested->left, suggested->top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_GETMINMAXINFO: {
            // Whatever asks (a snap, a program's ShowWindow), the one size.
            if (m_logical_size.cx == 0) return DefWindowProcW(window, message, wparam, lparam);
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            const SIZE size = fixed_outer_size(GetDpiForWindow(window));
            limits->ptMaxSize = {size.cx, size.cy};
            limits->ptMinTrackSize = {size.cx, size.cy};
            limits->ptMaxTrackSize = {size.cx, size.cy};
            return 0;
        }
        case WM_SYSCOMMAND:
            // The caption's double-click, Win+Up and the menu arrive here even
            // with the button disabled; the low four bits are the system's own.
            if (is_refused_command(wparam)) return 0;
            return DefWindowProcW(window, message, wparam, lparam);
        case WM_SETFOCUS:
            if (m_events.focused) m_events.focused();
            return 0;
        case WM_ACTIVATE: {
            // Back to the window (Alt+Tab, the task bar, restored from
            // minimised): the keys go to the page again, not to this window.
            const LRESULT answer = DefWindowProcW(window, message, wparam, lparam);
            const bool activated = LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0;
            if (activated && m_events.focused) m_events.focused();
            return answer;
        }
        case WM_CLOSE:
            if (m_events.closing) m_events.closing();
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            m_window = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace orlix::shell::webview2
