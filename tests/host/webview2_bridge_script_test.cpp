// The WebView2 page bridge (page_scripts.cpp, Transport::WebView2) run in a
// real JavaScript engine: WebKit's, with window.chrome.webview played by the
// test. No WebView2 runs here, and the stand-in runtime under Wine runs no
// script, so this is where the page side of that transport is exercised.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "main_window_fixture.hpp"
#include "shell/page_scripts.hpp"

namespace orlix::shell::gtk {
namespace {

// window.chrome.webview as the page sees it: posted texts are kept in
// window.posted, and window.hostSends(data) raises a 'message' event.
constexpr const char* fake_webview = R"JS((() => {
  const listeners = [];
  window.posted = [];
  window.chrome = { webview: {
    postMessage: (text) => window.posted.push(text),
    addEventListener: (type, fn) => { if (type === 'message') listeners.push(fn); },
  } };
  window.hostSends = (data) => listeners.forEach((fn) => fn({ data }));
})();
)JS";

// Gives each test a fresh web view with the bridge installed over the fake channel. Tests then
// play both sides from script: they read what the bridge posted and answer through hostSends.
class WebView2BridgeScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under Xvfb)";
        view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
        // Loading is asynchronous and ends in a new document, so the scripts wait for it to
        // finish; globals set earlier would be lost with the old document.
        webkit_web_view_load_html(view, "<!doctype html><title>t</title>", "http://orlix.localhost/");
        ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));
        // The fake channel goes in before the bridge, which looks for window.chrome.webview to
        // post through and to listen on.
        evaluate(view, fake_webview);
        evaluate(view, bridge_script("https://account.example", Transport::WebView2));
        ASSERT_EQ(evaluate(view, "typeof window.__ORLIX__.invoke"), "function");
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, and without a display the view was never
        // created.
        if (view) g_object_unref(view);
    }
    std::string js(const std::string& script) { return evaluate(view, script); }

    WebKitWebView* view = nullptr;
};

TEST_F(WebView2BridgeScript, CallsCarryTheDocumentAndAnswersSettleTheirOwnCall) {
    // Both outcomes are noted with the value's type, so a rejection with an Error object would
    // show up as "err object". The closing 'sent' makes the script end in a plain string instead
    // of a promise.
    js(R"JS(
      window.results = [];
      const note = (p) => p.then((v) => results.push('ok ' + JSON.stringify(v)),
                                 (e) => results.push('err ' + typeof e + ' ' + e));
      note(__ORLIX__.invoke('plugin:app|version'));
      note(__ORLIX__.invoke('nope', { a: 1 }));
      'sent'
    )JS");
    ASSERT_EQ(js("String(posted.length)"), "2");
    // The document id is 32 lower-case hex digits, the form parse_bridge_call accepts, and both
    // calls of one document carry the same id.
    EXPECT_EQ(js("String(/^[0-9a-f]{32}$/.test(JSON.parse(posted[0]).doc))"), "true");
    EXPECT_EQ(js("String(JSON.parse(posted[0]).doc === JSON.parse(posted[1]).doc)"), "true");
    // Ids count up from 1, and a call made without arguments posts an empty object.
    EXPECT_EQ(js("(() => { const c = JSON.parse(posted[0]); return [c.id, c.cmd, JSON.stringify(c.args)].join(' '); })()"),
              "1 plugin:app|version {}");
    EXPECT_EQ(js("(() => { const c = JSON.parse(posted[1]); return [c.id, c.cmd, JSON.stringify(c.args)].join(' '); })()"),
              "2 nope {\"a\":1}");

    // Five messages, two of which count. The foreign document's reply and the bare string are
    // ignored, call 2 is answered before call 1, and the second answer to call 1 finds it already
    // settled.
    js(R"JS(
      const doc = JSON.parse(posted[0]).doc;
      hostSends({ doc: 'f00d', reply: 1, ok: 'for another document' });
      hostSends('not an object');
      hostSends({ doc, reply: 2, err: 'Command nope not found' });
      hostSends({ doc, reply: 1, ok: '0.1.9' });
      hostSends({ doc, reply: 1, ok: 'a second answer' });
      'answered'
    )JS");
    // Promise handlers run after the script that settled them, so the results are awaited before
    // they are read.
    ASSERT_TRUE(spin_until([&] { return js("String(results.length)") == "2"; }));
    // Answers settle in the order they come, the failure as a plain string.
    EXPECT_EQ(js("results.join('|')"), "err string Command nope not found|ok \"0.1.9\"");
}

TEST_F(WebView2BridgeScript, BatchesReachTheirCallbacksInOrderOnlyForThisDocument) {
    // The invoke is there to make the bridge post, since the test learns the document id from
    // posted[0]. Item 0 names another document. "once" is dropped after its first message, so 4 is
    // lost, 999 was never registered, and 6 comes after "every" was unregistered; 1, 2 and 3
    // remain.
    js(R"JS(
      window.seen = [];
      window.once = __ORLIX__.transformCallback((m) => seen.push('once ' + m.n), true);
      window.every = __ORLIX__.transformCallback((m) => seen.push('every ' + m.n));
      __ORLIX__.invoke('plugin:app|version');
      const doc = JSON.parse(posted[0]).doc;
      hostSends({ doc: 'beef', batch: [[every, { n: 0 }]] });
      hostSends({ doc, batch: [[every, { n: 1 }], [once, { n: 2 }], [every, { n: 3 }], [once, { n: 4 }], [999, { n: 5 }]] });
      __ORLIX__.unregisterCallback(every);
      hostSends({ doc, batch: [[every, { n: 6 }]] });
      seen.join(',')
    )JS");
    EXPECT_EQ(js("seen.join(',')"), "every 1,once 2,every 3");
}

TEST_F(WebView2BridgeScript, ArgumentsThatAreNoJsonRejectWithAStringAndPostNothing) {
    // JSON.stringify throws on an object that contains itself. The bridge must turn that into a
    // rejected promise carrying a non-empty string, like the failures the host reports.
    js(R"JS(
      window.failure = null;
      const cyclic = {};
      cyclic.self = cyclic;
      __ORLIX__.invoke('login', cyclic).catch((e) => { window.failure = typeof e + ' ' + (e.length > 0); });
      'sent'
    )JS");
    ASSERT_TRUE(spin_until([&] { return js("String(window.failure)") != "null"; }));
    EXPECT_EQ(js("String(window.failure)"), "string true");
    // The failed call must leave no trace on the channel, or the host would answer a call that the
    // page has already rejected.
    EXPECT_EQ(js("String(posted.length)"), "0");
}

}  // namespace
}  // namespace orlix::shell::gtk
