#include "app/modules/acl.hpp"

#include <algorithm>
#include <array>

namespace orlix::modules {
namespace {

// The built-in modules grant their default sets: queries for windows and web
// views (nothing that moves, resizes, closes, hides or creates one), emitting
// and listening for events, the application's version, identifier, packaging
// kind and lifecycle, joining and resolving paths, closing a handle. The
// launcher's own modules grant only what the page uses.
constexpr auto permitted = std::to_array<std::string_view>({
    // application
    "plugin:app|version",
    "plugin:app|identifier",
    "plugin:app|bundle_type",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    // events
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    // images
    "plugin:image|new",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|rgba",
    "plugin:image|size",
    // menus
    "plugin:menu|new",
    "plugin:menu|append",
    "plugin:menu|prepend",
    "plugin:menu|insert",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|items",
    "plugin:menu|get",
    "plugin:menu|popup",
    "plugin:menu|create_default",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|text",
    "plugin:menu|set_text",
    "plugin:menu|is_enabled",
    "plugin:menu|set_enabled",
    "plugin:menu|set_accelerator",
    "plugin:menu|is_checked",
    "plugin:menu|set_checked",
    "plugin:menu|set_icon",
    // paths
    "plugin:path|resolve_directory",
    "plugin:path|resolve",
    "plugin:path|normalize",
    "plugin:path|join",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|basename",
    "plugin:path|is_absolute",
    // handles
    "plugin:resources|close",
    // tray
    "plugin:tray|new",
    "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_menu",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_title",
    "plugin:tray|set_visible",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_show_menu_on_left_click",
    // web views: queries and the developer-tools toggle
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:webview|internal_toggle_devtools",
    // windows: queries and the maximise toggle
    "plugin:window|get_all_windows",
    "plugin:window|scale_factor",
    "plugin:window|inner_position",
    "plugin:window|outer_position",
    "plugin:window|inner_size",
    "plugin:window|outer_size",
    "plugin:window|is_fullscreen",
    "plugin:window|is_minimized",
    "plugin:window|is_maximized",
    "plugin:window|is_focused",
    "plugin:window|is_decorated",
    "plugin:window|is_resizable",
    "plugin:window|is_maximizable",
    "plugin:window|is_minimizable",
    "plugin:window|is_closable",
    "plugin:window|is_visible",
    "plugin:window|is_enabled",
    "plugin:window|title",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point",
    "plugin:window|available_monitors",
    "plugin:window|cursor_position",
    "plugin:window|theme",
    "plugin:window|is_always_on_top",
    "plugin:window|internal_toggle_maximize",
    // link opening
    "plugin:shell|open",
    // opener
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    // process: restart only, never exit
    "plugin:process|restart",
    // self-update: never the combined download-and-install
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
});

}  // namespace

bool is_module_command(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    return name.starts_with(prefix);
}

std::span<const std::string_view> permitted_commands() { return permitted; }

bool is_permitted(std::string_view name) {
    return std::find(permitted.begin(), permitted.end(), name) != permitted.end();
}

Status check_permission(std::string_view name) {
    if (is_permitted(name)) return Ok{};
    std::string text = "Command ";
    text.append(name).append(" not allowed by ACL");
    return fail(std::move(text));
}

}  // namespace orlix::modules
