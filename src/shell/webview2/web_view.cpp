#include "shell/webview2/web_view.hpp"

#include <shlobj.h>

#include <filesystem>

#include "app/modules/link_rules.hpp"
#include "base/identity.hpp"
#include "platform/windows/wide_text.hpp"
#include "shell/navigation.hpp"
#include "shell/page_scripts.hpp"
#include "shell/window_background.hpp"
#include "shell/webview2/browser_features.hpp"
#include "shell/webview2/co_task_text.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/resource_handler.hpp"

namespace orlix::shell::webview2 {
namespace {

using platform::windows::to_wide;

#ifdef NDEBUG
// Both constants follow NDEBUG, so the developer tools setting and the build kind given to
// turn_off_browser_features cannot disagree.
constexpr BOOL developer_tools = FALSE;
constexpr DebugBuild debug_build = DebugBuild::No;
#else
constexpr BOOL developer_tools = TRUE;
constexpr DebugBuild debug_build = DebugBuild::Yes;
#endif

// The loader answers this when no WebView2 runtime is installed.
bool means_runtime_missing(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

// %LOCALAPPDATA%\com.orlix.launcher; WebView2 keeps its profile in EBWebView below.
Result<std::filesystem::path> user_data_folder() {
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    // SHGetKnownFolderPath wants its pointer freed whether or not it succeeded, so it is owned
    // before the result is checked.
    const CoTaskText owned(raw);
    if (FAILED(result)) return fail("the local application data folder is unknown: " + hresult_text(result));
    return std::filesystem::path(owned.get()) / std::string(identity::identifier);
}

// The window never leaves the app's origin, nor shows a frame from another
// one: links open outside through the link scripts, everything else is
// refused.
HRESULT keep_on_origin(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR raw = nullptr;
    // An address that cannot be read is cancelled like a foreign one; otherwise the navigation
    // would go ahead unchecked.
    if (FAILED(args->get_Uri(&raw))) return args->put_Cancel(TRUE);
    if (is_within_origin(http_app_origin, adopt_co_task_text(raw))) return S_OK;
    return args->put_Cancel(TRUE);
}

// No second window: a request for one (window.open, a middle click) opens the
// link in the system's handler when it is one the opener would take.
HRESULT open_as_link(ICoreWebView2NewWindowRequestedEventArgs* args, modules::HostServices& host) {
    HRESULT result = args->put_Handled(TRUE);
    if (FAILED(result)) return result;
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw))) return S_OK;
    const std::string uri = adopt_co_task_text(raw);
    if (modules::is_openable_url(uri)) static_cast<void>(host.open_uri(uri));  // as the opener, failures stay unseen
    return S_OK;
}

PageFailure page_failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            return PageFailure::RendererExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return PageFailure::RendererUnresponsive;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return PageFailure::BrowserExited;
        default:
            // GPU, utility, sandbox helper, plugin processes, and a frame's own
            // renderer: the page's document lives on without them.
            return PageFailure::OtherProcessExited;
    }
}

}  // namespace

void WebView::start(const Loader& loader, HWND window) {
    m_loader = &loader;
    m_window = window;
    auto folder = user_data_folder();
    if (!folder) {
        report(StartupFailure::ShellFailed, folder.error());
        return;
    }
    const HRESULT result = loader.create_environment(
        nullptr, folder->c_str(), nullptr,
        ORLIX_CALLBACK(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                       [this](HRESULT status, ICoreWebView2Environment* environment) {
                           return environment_created(status, environment);
                       }).get());
    if (means_runtime_missing(result)) {
        report(StartupFailure::RuntimeMissing, "no WebView2 runtime is installed: " + hresult_text(result));
        return;
    }
    if (FAILED(result)) report(StartupFailure::ShellFailed, "the WebView2 environment could not be created: " + hresult_text(result));
}

void WebView::report(StartupFailure kind, std::string text) {
    if (m_failed) return;
    m_failed = true;
    // Once the player has had the page, a view that cannot be made again is
    // the page that stopped working.
    if (m_page_started) kind = StartupFailure::PageStopped;
    m_parts.failed(kind, std::move(text));
}

HRESULT WebView::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
    if (means_runtime_missing(result)) {
        report(StartupFailure::RuntimeMissing, "no WebView2 runtime is installed: " + hresult_text(result));
        return S_OK;
    }
    if (FAILED(result) || !environment) {
        report(StartupFailure::ShellFailed, "the WebView2 environment could not be created: " + hresult_text(result));
        return S_OK;
    }
    // The handler is only lent this pointer. The member keeps a reference of its own, because
    // serve_assets needs the environment after the callback has returned.
    m_environment = ComPtr<ICoreWebView2Environment>::share(environment);
    result = m_environment->CreateCoreWebView2Controller(
        m_window, ORLIX_CALLBACK(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                 [this](HRESULT status, ICoreWebView2Controller* controller) {
                                     return controller_created(status, controller);
                                 }).get());
    if (FAILED(result)) report(StartupFailure::ShellFailed, "the web view could not be created: " + hresult_text(result));
    return S_OK;
}

HRESULT WebView::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
    // E_ABORT: the window went away while the view was being made; closing
    // the window has ended the process by then, so this is no failure to show.
    if (result == E_ABORT) return S_OK;
    if (FAILED(result) || !controller) {
        report(StartupFailure::ShellFailed, "the web view could not be created: " + hresult_text(result));
        return S_OK;
    }
    // From here on resize and focus take effect; before this they find no controller and do
    // nothing.
    m_controller = ComPtr<ICoreWebView2Controller>::share(controller);
    // Until the page draws, the view shows the page's background, not white.
    if (const auto controller2 = m_controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
        // The color's first field is alpha, and 255 makes it opaque. A runtime without this
        // interface just skips the step.
        controller2->put_DefaultBackgroundColor({255, page_background.red, page_background.green, page_background.blue});
    }
    result = m_controller->get_CoreWebView2(m_view.put());
    if (SUCCEEDED(result)) result = set_up_view();
    if (FAILED(result)) report(StartupFailure::ShellFailed, "the web view could not be set up: " + hresult_text(result));
    return S_OK;
}

HRESULT WebView::set_up_view() {
    resize([this] {
        RECT client{};
        GetClientRect(m_window, &client);
        return client;
    }());
    HRESULT result = m_controller->put_IsVisible(TRUE);
    if (FAILED(result)) return result;
    // The window was activated before the view existed: the keys still go to
    // the window until they are moved into the view.
    focus();

    ComPtr<ICoreWebView2Settings> settings;
    result = m_view->get_Settings(settings.put());
    if (FAILED(result)) return result;
    settings->put_AreDevToolsEnabled(developer_tools);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    if (result = turn_off_browser_features(settings, debug_build); FAILED(result)) return result;
    if (result = trim_context_menus(m_view); FAILED(result)) return result;

    if (result = serve_assets(m_view, m_environment, m_parts.assets); FAILED(result)) return result;
    if (result = m_parts.bridge.attach(m_view); FAILED(result)) return result;
    if (result = m_parts.trust.attach(m_view); FAILED(result)) return result;

    EventRegistrationToken token{};
    result = m_view->add_NavigationStarting(ORLIX_CALLBACK(ICoreWebView2NavigationStartingEventHandler,
                                                           [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                                               return keep_on_origin(args);
                                                           }).get(),
                                            &token);
    if (FAILED(result)) return result;
    result = m_view->add_FrameNavigationStarting(ORLIX_CALLBACK(ICoreWebView2NavigationStartingEventHandler,
                                                                [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                                                    return keep_on_origin(args);
                                                                }).get(),
                                                 &token);
    if (FAILED(result)) return result;
    modules::HostServices& host = m_parts.host;
    result = m_view->add_NewWindowRequested(ORLIX_CALLBACK(ICoreWebView2NewWindowRequestedEventHandler,
                                                           [&host](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                                               return open_as_link(args, host);
                                                           }).get(),
                                            &token);
    if (FAILED(result)) return result;
    result = m_view->add_ProcessFailed(ORLIX_CALLBACK(ICoreWebView2ProcessFailedEventHandler,
                                                      [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                                          return process_failed(args);
                                                      }).get(),
                                       &token);
    if (FAILED(result)) return result;
    return add_page_scripts();
}

// The bridge first, then the link scripts in their modules' order; the page
// is loaded once the view has taken all of them, so the first document has
// them too.
HRESULT WebView::add_page_scripts() {
    std::vector<std::wstring> scripts{to_wide(bridge_script(m_parts.config.settings.account_url, Transport::WebView2))};
    for (const auto& script : m_parts.page_scripts) scripts.push_back(to_wide(script));
    m_scripts_pending = scripts.size();
    for (const auto& script : scripts) {
        const HRESULT result = m_view->AddScriptToExecuteOnDocumentCreated(
            script.c_str(), ORLIX_CALLBACK(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                           [this](HRESULT status, LPCWSTR) {
                                               if (FAILED(status)) {
                                                   report(StartupFailure::ShellFailed,
                                                          "the page scripts could not be added: " + hresult_text(status));
                                                   return S_OK;
                                               }
                                               if (--m_scripts_pending == 0 && !m_failed) {
                                                   m_page_started = true;
                                                   const std::wstring start = to_wide(http_start_page);
                                                   m_view->Navigate(start.c_str());
                                               }
                                               return S_OK;
                                           }).get());
        if (FAILED(result)) return result;
    }
    return S_OK;
}

// The backend keeps running whatever happens to the page: a running update
// goes on, and the page loaded again learns its state from the commands.
HRESULT WebView::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    switch (m_recovery.decide(page_failure_of(kind), PageRecovery::Clock::now())) {
        case Recovery::Nothing:
            return S_OK;
        case Recovery::Reload:
            if (const HRESULT result = m_view->Reload(); FAILED(result)) {
                report(StartupFailure::PageStopped, "the page could not be loaded again: " + hresult_text(result));
            }
            return S_OK;
        case Recovery::MakeAgain:
            // Not from inside the dead view's own event: from the message loop.
            m_parts.bridge.dispatch([this] { make_again(); });
            return S_OK;
        case Recovery::GiveUp:
            report(StartupFailure::PageStopped,
                   "the page's processes failed again (process failure kind " + std::to_string(kind) + ")");
            return S_OK;
    }
    return S_OK;
}

// The runtime's browser process is gone and the view with it: a new
// environment, a new view in the same window, the page loaded anew.
void WebView::make_again() {
    if (m_failed) return;
    if (m_controller) m_controller->Close();  // fails on a dead runtime; nothing else to do
    m_view.reset();
    m_controller.reset();
    m_environment.reset();
    start(*m_loader, m_window);
}

void WebView::resize(const RECT& client) {
    // The window can change size before the controller exists or after its creation failed; the
    // call is then ignored.
    if (m_controller) m_controller->put_Bounds(client);
}

void WebView::focus() {
    if (m_controller) m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace orlix::shell::webview2
