#pragma once
// Window `main` on Windows: the title, an inner size of the configured
// logical pixels at the scale of the monitor it is on (per-monitor DPI
// awareness comes from the manifest) that nothing changes -- no resizing
// border, the maximise button drawn but disabled, maximising and sizing
// refused however asked for -- the system's title bar with minimise and
// close, the launcher's icon, position chosen by the system. It reports what the web view must follow and wakes the main
// thread for the page queue.
//
// post_wake is safe from any thread; everything else runs on the main thread.

#include <windows.h>

#include <functional>
#include <memory>

#include "app/startup.hpp"
#include "base/result.hpp"

namespace orlix::shell::webview2 {

class MainWindow {
public:
    struct Events {
        std::function<void(const RECT& client)> resized;  // also once when shown
        std::function<void()> woken;                      // after post_wake
        std::function<void()> focused;                    // focus came, or the window was activated again
        std::function<void()> closing;                    // the player closed the window
    };

    // Creates and shows the window. Fails with "<system message> (os error <n>)".
    static Result<std::unique_ptr<MainWindow>> open(const WindowConfig& config, Events events);

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    HWND handle() const { return m_window; }
    RECT client_rect() const;

    // Asks the main thread to call Events::woken. Safe from any thread.
    void post_wake() const;

    // Runs the message loop until WM_QUIT; answers its exit code.
    static int run_message_loop();

private:
    explicit MainWindow(Events events) : m_events(std::move(events)) {}
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    SIZE fixed_outer_size(UINT dpi) const;

    Events m_events;
    SIZE m_logical_size{};          // the client area at 96 DPI; set before the window is sized
    HWND m_window = nullptr;       // main thread; cleared when destroyed
    HWND m_wake_target = nullptr;  // set once before any worker runs, never changed
};

}  // namespace orlix::shell::webview2
