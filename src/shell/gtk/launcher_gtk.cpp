/*
 * Starts the GTK launcher and ends its process. Configuration is loaded first, then run_shell
 * initialises GTK, builds the web context, ties App to the page bridge and runs the main loop.
 * Both outcomes end in end_process: a closed window exits with 0 from inside run_shell, while a
 * startup failure is printed to stderr and exits with a failure status.
 */
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/modules/listener_event_sink.hpp"
#include "app/startup.hpp"
#include "base/identity.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/launcher.hpp"
#include "shell/shell_startup.hpp"
#include "shell/system_host.hpp"

namespace orlix::shell {
namespace {

// _exit does not flush stdio buffers, so both streams are flushed by hand; otherwise a startup
// error just printed could be lost.
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructors: running commands are abandoned where they stand.
    _exit(status);
}

// Returns only when the shell cannot start.
Status run_shell(const AppConfig& config, const AssetTable& assets, const std::vector<std::string>& page_scripts) {
    // The window's class (X11) and application id (Wayland) name the desktop
    // entry com.orlix.launcher.desktop, so a desktop puts the window under it.
    g_set_prgname(std::string(identity::identifier).c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display");
    const gtk::Automation automation = gtk::automation_from_environment();
    auto context = gtk::create_web_context(config, assets, automation);
    if (!context) return context.failure();

    // App takes the bridge as one of its parts, so the bridge is built first and learns of App
    // through connect_app. That must happen before the window loads the page, since the bridge
    // refuses calls while it has no App.
    gtk::PageBridge bridge;
    SystemHost host;
    modules::EventListeners listeners;
    modules::ListenerEventSink events(listeners, bridge);
    App app(config.settings, AppParts{events, listeners, host, bridge});
    bridge.connect_app(app, listeners);

    gtk::open_main_window(context->get(), config.window, automation, bridge, config.settings.account_url, page_scripts);
    gtk_main();
    end_process(0);
}

}  // namespace

void run_launcher(std::span<const EmbeddedAsset> embedded) {
    const std::vector<std::string> page_scripts = shell_page_scripts();
    const AssetTable assets(embedded);
    auto config = load_shell_config(assets);
    if (!config) {
        std::fprintf(stderr, "%s\n", config.error().c_str());
        end_process(startup_failure_status);
    }

    const Status shell = run_shell(*config, assets, page_scripts);
    std::fprintf(stderr, "%s\n", shell_failed_text(shell.error()).c_str());
    end_process(1);
}

}  // namespace orlix::shell
