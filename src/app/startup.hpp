#pragma once
// Start-up pieces shared by every window host: the application configuration,
// built on a short-lived thread with an 8 MiB stack, and the fixed texts of
// the start-up failures.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "app/load_settings.hpp"

namespace orlix {

enum class Resizable { No, Yes };

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;  // inner size, logical pixels
    int height = 0;
    Resizable resizable = Resizable::No;
};

struct AppConfig {
    Settings settings;
    WindowConfig window;
};

inline constexpr std::size_t startup_stack_bytes = 8 * 1024 * 1024;

// The start-up failures; each ends the process with `exit_status` after the
// text went to stderr.
inline constexpr int startup_failure_status = 101;
inline constexpr std::string_view config_failed_text = "failed to build the application configuration";
std::string thread_failed_text(std::string_view system_error);
std::string shell_failed_text(std::string_view shell_error);

// The compiled-in configuration with the settings read through `lookup`.
AppConfig default_app_config(const EnvironmentLookup& lookup);

// Runs `build` on a new thread with `stack_bytes` of stack and waits for it.
// Fails with thread_failed_text when the thread cannot be made, with
// config_failed_text when `build` fails.
Result<AppConfig> build_on_startup_thread(const std::function<Result<AppConfig>()>& build,
                                          std::size_t stack_bytes = startup_stack_bytes);

}  // namespace orlix
