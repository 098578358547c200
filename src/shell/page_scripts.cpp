#include "shell/page_scripts.hpp"

#include "base/json.hpp"

namespace orlix::shell {
namespace {

// Calls travel as JSON text {cmd, args} to the message handler; its reply is
// JSON text {"ok":value} or {"err":"text"}. Failures reject with the plain
// string, never an Error, whatever goes wrong on the way.
constexpr std::string_view bridge_body = R"JS(
  if (window.__ORLIX__) return;
  const handler = window.webkit.messageHandlers.orlix;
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
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return handler.postMessage(text).then(
      (reply) => {
        const outcome = JSON.parse(reply);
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

constexpr std::string_view link_opening = R"JS((() => {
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

constexpr std::string_view opener = R"JS((() => {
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

std::string bridge_script(std::string_view account_url) {
    std::string body(bridge_body);
    const std::string placeholder = "ACCOUNT_URL";
    body.replace(body.find(placeholder), placeholder.size(), to_compact_json(Json(std::string(account_url))));
    return "(() => {" + body + "})();\n";
}

std::string_view link_opening_script() { return link_opening; }
std::string_view opener_script() { return opener; }

}  // namespace orlix::shell
