#pragma once
// Serves the embedded front end at http://orlix.localhost/: every request of
// the view to that origin is answered by the host from the asset table --
// content type by extension, 404 for unknown paths -- and never reaches the
// network: when a call of the runtime fails on the way, the request is
// answered 500 with an empty body. Main thread.

#include "shell/assets.hpp"
#include "shell/webview2/com_ptr.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace orlix::shell::webview2 {

// `assets` must outlive the view.
HRESULT serve_assets(const ComPtr<ICoreWebView2>& view, const ComPtr<ICoreWebView2Environment>& environment,
                     const AssetTable& assets);

}  // namespace orlix::shell::webview2
