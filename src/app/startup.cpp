/*
 * Builds the start-up configuration and the texts of its failures. The caller's build function
 * runs on a thread of its own with the requested stack size, and its result comes back through a
 * local variable.
 */
#include "app/startup.hpp"

#include <optional>

#include "base/identity.hpp"
#include "platform/thread_with_stack.hpp"

namespace orlix {

std::string thread_failed_text(std::string_view system_error) {
    std::string text = "unable to create thread with 8MiB stack: ";
    text.append(system_error);
    return text;
}

std::string shell_failed_text(std::string_view shell_error) {
    std::string text = "error while running application: ";
    text.append(shell_error);
    return text;
}

AppConfig default_app_config(const EnvironmentLookup& lookup) {
    AppConfig config;
    // Only the settings depend on the lookup; the window values below are fixed.
    config.settings = load_settings(lookup);
    config.window.label = "main";
    config.window.title = std::string(identity::product_name);
    config.window.width = 900;
    config.window.height = 560;
    config.window.resizable = Resizable::No;
    return config;
}

Result<AppConfig> build_on_startup_thread(const std::function<Result<AppConfig>()>& build, std::size_t stack_bytes) {
    std::optional<Result<AppConfig>> built;
    // The lambda writes to this frame by reference, so the call must not return before the thread
    // has finished.
    const Status ran = platform::run_on_thread_with_stack(stack_bytes, [&] { built.emplace(build()); });
    if (!ran) return fail(thread_failed_text(ran.error()));
    // The error from build itself is dropped: callers see only the fixed text, also when no result
    // was stored.
    if (!built || !built->ok()) return fail(std::string(config_failed_text));
    return std::move(*built);
}

}  // namespace orlix
