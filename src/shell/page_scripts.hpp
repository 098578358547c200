#pragma once
// The scripts the host injects at document start of every page load, in this
// order: the bridge (window.__ORLIX__), then the two link scripts in the order
// their modules were registered (link opening, then the opener).

#include <string>
#include <string_view>

namespace orlix::shell {

// Name of the script message handler the bridge posts calls to.
inline constexpr const char* bridge_handler_name = "orlix";

// How calls reach the host and answers come back.
//  - WebKit: a script message handler with reply; batches arrive as scripts.
//  - WebView2: chrome.webview messages both ways, all of them on one ordered
//    channel: calls {doc, id, cmd, args} as JSON text; answers
//    {doc, reply: id, ok | err} and batches {doc, batch: [[callback, message], ...]}
//    as JSON. `doc` is a random text the document picks when it starts, so a
//    message meant for a document that has gone is ignored by its successor.
enum class Transport { WebKit, WebView2 };

// window.__ORLIX__ with config.accountUrl set to `account_url`.
std::string bridge_script(std::string_view account_url, Transport transport = Transport::WebKit);

// Opens target="_blank" links to http(s), mailto and tel through
// plugin:shell|open and cancels the click.
std::string_view link_opening_script();

// Opens Ctrl/Shift-clicked (or still unhandled target="_blank") links through
// plugin:opener|open_url.
std::string_view opener_script();

}  // namespace orlix::shell
