/*
 * Holds the page's scripts as text and assembles the bridge from a common body and one transport
 * fragment. In the page, `invoke` passes a call to the fragment's `send`, then returns the
 * outcome's `ok` or rejects with its `err`. Host messages come in through `deliver`, which looks
 * up the ids given out by `transformCallback`, removes one-shot entries before calling them, and
 * logs a callback that throws so the rest of the batch still runs. The bridge must run first,
 * because both link scripts read `window.__ORLIX__` and do nothing without it.
 */
#include "shell/page_scripts.hpp"

#include "base/json.hpp"

namespace orlix::shell {
namespace {

// Calls travel as JSON text {cmd, args} to the message handler; its reply is
// JSON text {"ok":value} or {"err":"text"}. Failures reject with the plain
// string, never an Error, whatever goes wrong on the way.
constexpr std::string_view bridge_body = R"JS(
  if (window.__ORLIX__) return;
TRANSPORT
  const callbacks = new Map();
  let nextCallback = 1;
  const asText = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));

  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, { fn, once: Boolean(once) });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function invoke(cmd, args) {
    let reply;
    try {
      reply = send({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return reply.then(
      (outcome) => {
        if (Object.prototype.hasOwnProperty.call(outcome, 'err')) throw outcome.err;
        return outcome.ok;
      },
      (e) => {
        throw asText(e);
      });
  }
  function deliver(batch) {
    for (const [id, message] of batch) {
      const entry = callbacks.get(id);
      if (!entry) continue;
      if (entry.once) callbacks.delete(id);
      try {
        entry.fn(message);
      } catch (e) {
        console.error(e);
      }
    }
  }
  Object.defineProperty(window, '__ORLIX_DELIVER__', { value: deliver });
  window.__ORLIX__ = {
    config: Object.freeze({ accountUrl: ACCOUNT_URL }),
    invoke,
    transformCallback,
    unregisterCallback,
  };
)JS";

// send(call) answers a promise of the outcome object {ok} or {err}.
constexpr std::string_view webkit_transport = R"JS(
  const handler = window.webkit.messageHandlers.orlix;
  const send = (call) => handler.postMessage(JSON.stringify(call)).then((reply) => JSON.parse(reply));
)JS";

// The bridge serves the top document only: frames get no __ORLIX__.
constexpr std::string_view webview2_transport = R"JS(
  if (window !== window.top || !window.chrome || !window.chrome.webview) return;
  const webview = window.chrome.webview;
  const doc = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
  const pending = new Map();
  let nextCall = 1;
  const send = (call) => {
    const id = nextCall++;
    const text = JSON.stringify({ doc, id, cmd: call.cmd, args: call.args });
    return new Promise((resolve) => {
      pending.set(id, resolve);
      webview.postMessage(text);
    });
  };
  webview.addEventListener('message', (e) => {
    const m = e.data;
    if (!m || typeof m !== 'object' || m.doc !== doc) return;
    if (Array.isArray(m.batch)) {
      deliver(m.batch);
      return;
    }
    const resolve = pending.get(m.reply);
    if (!resolve) return;
    pending.delete(m.reply);
    resolve(m);
  });
)JS";

// Both link scripts stay out of documents without the bridge (frames, where
// WebView2 runs the injected scripts too).
constexpr std::string_view link_opening = R"JS((() => {
  if (!window.__ORLIX__) return;
  const invoke = window.__ORLIX__.invoke;
  const schemes = ['http://', 'https://', 'mailto:', 'tel:'];
  function openLinks(e) {
    let element = e.target;
    while (element && !(element.tagName && element.tagName.toLowerCase() === 'a')) element = element.parentElement;
    if (!element) return;
    const href = element.href;
    if (href && schemes.some((s) => href.startsWith(s)) && element.target === '_blank') {
      invoke('plugin:shell|open', { path: href });
      e.preventDefault();
    }
  }
  function listen() {
    document.body.addEventListener('click', openLinks);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', listen);
  else listen();
})();
)JS";

// Listens on the window, while the link opening script listens on the body, so a bubbling click
// arrives here second. The `defaultPrevented` test then keeps a link that was already opened from
// opening twice. A Ctrl-click on an https link without a target is passed over by the first script
// and opened here; a plain click on it stays with the page. `composedPath` also finds anchors
// inside open shadow trees, which walking up from the event target would miss.
constexpr std::string_view opener = R"JS((() => {
  if (!window.__ORLIX__) return;
  const invoke = window.__ORLIX__.invoke;
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((el) => el instanceof HTMLAnchorElement);
    if (!a || !a.href || (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey)) return;
    let url;
    try {
      url = new URL(a.href);
    } catch (_) {
      return;
    }
    if (['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) {
      e.preventDefault();
      invoke('plugin:opener|open_url', { url: url.toString() });
    }
  });
})();
)JS";

}  // namespace

// Fills the two placeholders of the body, each at its first occurrence. Both must stay in
// `bridge_body`: the search result is used directly, and `replace` throws `std::out_of_range` when
// the text is not found.
std::string bridge_script(std::string_view account_url, Transport transport) {
    std::string body(bridge_body);
    const std::string transport_placeholder = "TRANSPORT\n";
    // The fragment lands inside the body's function, so its early `return` leaves the whole bridge
    // and no `__ORLIX__` is defined. Its message listener can name `deliver`, declared further
    // down, because function declarations are hoisted.
    body.replace(body.find(transport_placeholder), transport_placeholder.size(),
                 transport == Transport::WebView2 ? webview2_transport : webkit_transport);
    const std::string placeholder = "ACCOUNT_URL";
    // The JSON text serves as the JavaScript string literal, quotes and escapes included: a"b
    // becomes "a\"b". The URL goes in last, so its own text is not searched for placeholders.
    body.replace(body.find(placeholder), placeholder.size(), to_compact_json(Json(std::string(account_url))));
    // The function wrapper keeps the bridge's constants out of the page's global scope and makes
    // the early returns valid.
    return "(() => {" + body + "})();\n";
}

// Both views refer to string literals, so they stay valid for the whole run.
std::string_view link_opening_script() { return link_opening; }
std::string_view opener_script() { return opener; }

}  // namespace orlix::shell
