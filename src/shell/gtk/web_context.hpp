#pragma once
// The web context of the launcher: persistent website data under the user's
// data directory (so local storage survives restarts), the asset scheme,
// trust for the local services' certificate and, on request, automation.
// Main thread only.

#include <webkit2/webkit2.h>

#include "app/startup.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/gobject_handle.hpp"

namespace orlix::shell::gtk {

enum class Automation { Off, On };

// Automation::On when ORLIX_AUTOMATION is "1".
Automation automation_from_environment();

// `assets` must outlive the context. Fails when ORLIX_CA_FILE cannot be read.
Result<GObjectHandle<WebKitWebContext>> create_web_context(const AppConfig& config, const AssetTable& assets,
                                                           Automation automation);

}  // namespace orlix::shell::gtk
