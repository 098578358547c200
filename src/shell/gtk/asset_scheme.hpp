#pragma once
// Serves the embedded front end at orlix://localhost/. The scheme is secure
// and CORS-enabled but not local, so module scripts load and the page's
// storage belongs to that one origin. Main thread only.

#include <webkit2/webkit2.h>

#include "shell/assets.hpp"

namespace orlix::shell::gtk {

// `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace orlix::shell::gtk
