#pragma once
// The WebView2 view in window `main`: the environment with its user data
// folder under the per-user local application data (so local storage
// persists), the page scripts, the asset server, the bridge, navigation kept
// on the app's origin, new-window requests opened as links, developer tools
// (and with them the context menu's "Inspect") only in debug builds, and the
// service hosts' certificates from ORLIX_CA_FILE. A page whose processes
// fail is loaded again, or the view made again (shell/page_recovery.hpp).
//
// Everything runs on the main thread: WebView2 raises its completions and
// events there, from the window's message loop.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/modules/host_services.hpp"
#include "app/startup.hpp"
#include "shell/assets.hpp"
#include "shell/page_recovery.hpp"
#include "shell/webview2/com_ptr.hpp"
#include "shell/webview2/loader.hpp"
#include "shell/webview2/page_bridge.hpp"
#include "shell/webview2/service_trust.hpp"
#include "shell/webview2/startup_failure.hpp"

namespace orlix::shell::webview2 {

class WebView {
public:
    struct Parts {
        const AppConfig& config;
        const AssetTable& assets;
        const std::vector<std::string>& page_scripts;  // after the bridge, in order
        PageBridge& bridge;
        modules::HostServices& host;
        const ServiceTrust& trust;
        // Called at most once: when the view cannot be made, or when its page
        // stopped working for good (StartupFailure::PageStopped).
        std::function<void(StartupFailure, std::string)> failed;
    };

    explicit WebView(Parts parts) : m_parts(std::move(parts)) {}
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Starts creating the environment and the view in `window`; the page
    // loads once both exist. Failures, at once or later, go to Parts::failed.
    // `loader` must outlive the view: a view is made again with it.
    void start(const Loader& loader, HWND window);

    void resize(const RECT& client);
    void focus();

private:
    HRESULT environment_created(HRESULT result, ICoreWebView2Environment* environment);
    HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
    HRESULT set_up_view();
    HRESULT add_page_scripts();
    HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    void make_again();
    void report(StartupFailure kind, std::string text);

    Parts m_parts;
    const Loader* m_loader = nullptr;
    HWND m_window = nullptr;
    ComPtr<ICoreWebView2Environment> m_environment;
    ComPtr<ICoreWebView2Controller> m_controller;
    ComPtr<ICoreWebView2> m_view;
    std::size_t m_scripts_pending = 0;
    bool m_failed = false;
    bool m_page_started = false;  // the page was loaded once: later failures are the page's
    PageRecovery m_recovery;
};

}  // namespace orlix::shell::webview2
