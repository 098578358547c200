#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/modules/listener_event_sink.hpp"
#include "app/startup.hpp"
#include "platform/own_process.hpp"
#include "shell/launcher.hpp"
#include "shell/shell_startup.hpp"
#include "shell/system_host.hpp"
#include "shell/webview2/loader.hpp"
#include "shell/webview2/main_window.hpp"
#include "shell/webview2/page_bridge.hpp"
#include "shell/webview2/service_trust.hpp"
#include "shell/webview2/startup_failure.hpp"
#include "shell/webview2/web_view.hpp"

namespace orlix::shell {
namespace {

using webview2::StartupFailure;

struct ShellFailure {
    StartupFailure kind;
    std::string text;
};

[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructors and no exit handlers: running commands are abandoned
    // where they stand, whatever locks their threads hold.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    platform::exit_process(status);
}

// Writes the fixed text, tells the player and ends the process.
[[noreturn]] void end_with_failure(StartupFailure kind, const std::string& text, int status) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    webview2::tell_player(kind, text);
    end_process(status);
}

// Returns only when the shell cannot start; a closed window ends the process.
ShellFailure run_shell(const AppConfig& config, const AssetTable& assets, const std::vector<std::string>& page_scripts) {
    // WebView2 needs a single-threaded apartment on the thread that owns it.
    if (const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com)) {
        return {StartupFailure::ShellFailed, "COM could not be initialised: " + webview2::hresult_text(com)};
    }
    auto loader = webview2::load_loader();
    // The loader ships beside the launcher: without it the installation is
    // broken, whatever the machine has installed.
    if (!loader) return {StartupFailure::FileDamaged, loader.error()};
    auto trust = webview2::ServiceTrust::from_settings(config.settings);
    if (!trust) return {StartupFailure::ShellFailed, trust.error()};

    webview2::MainWindow* window_for_wake = nullptr;
    webview2::PageBridge bridge([&window_for_wake] { window_for_wake->post_wake(); });
    SystemHost host;
    modules::EventListeners listeners;
    modules::ListenerEventSink events(listeners, bridge);
    App app(config.settings, AppParts{events, listeners, host, bridge});
    bridge.connect_app(app, listeners);

    std::optional<ShellFailure> failure;
    webview2::WebView view({config, assets, page_scripts, bridge, host, *trust, [&failure](StartupFailure kind, std::string text) {
                                failure = ShellFailure{kind, std::move(text)};
                                PostQuitMessage(1);
                            }});
    auto window = webview2::MainWindow::open(
        config.window, {.resized = [&view](const RECT& client) { view.resize(client); },
                        .woken = [&bridge] { bridge.drain(); },
                        .focused = [&view] { view.focus(); },
                        .closing = [] { end_process(0); }});
    if (!window) return {StartupFailure::ShellFailed, "the window could not be created: " + window.error()};
    window_for_wake = window->get();

    view.start(*loader, (*window)->handle());
    webview2::MainWindow::run_message_loop();
    // Ended here, with the app still standing: returning would wait for the
    // commands still running (a download) before the player is told.
    if (failure) end_with_failure(failure->kind, shell_failed_text(failure->text), 1);
    end_process(0);
}

}  // namespace

void run_launcher(std::span<const EmbeddedAsset> embedded) {
    const std::vector<std::string> page_scripts = shell_page_scripts();
    const AssetTable assets(embedded);
    auto config = load_shell_config(assets);
    if (!config) end_with_failure(StartupFailure::Configuration, config.error(), startup_failure_status);

    const ShellFailure shell = run_shell(*config, assets, page_scripts);
    end_with_failure(shell.kind, shell_failed_text(shell.text), 1);
}

}  // namespace orlix::shell
