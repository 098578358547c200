/*
 * Carries calls from the page to App, and replies and events back to the page. A script message is
 * parsed as a JSON call and handed to App together with a Reply; whatever thread finishes the
 * call, the answer goes through m_queue and is delivered by an idle callback on the main thread.
 * m_page numbers the current document, so that a message meant for a replaced one is dropped.
 * connect_app and attach both have to run before calls can be served.
 */
#include "shell/gtk/page_bridge.hpp"

#include <memory>
#include <utility>

#include "shell/gtk/gobject_handle.hpp"
#include "shell/navigation.hpp"
#include "shell/page_scripts.hpp"

namespace orlix::shell::gtk {
namespace {

// A reply the page waits for. The worker that finishes the call only moves it
// into a main-thread task, so WebKit's object is used and released on the
// main thread alone.
struct PendingReply {
    // Takes over one reference to each object, which the destructor gives back, so callers pass in
    // references of their own. Copying is deleted because two owners would release the same
    // reference twice.
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~PendingReply() {
        if (reply) webkit_script_message_reply_unref(reply);
        if (context) g_object_unref(context);
    }
};

// A success value is inserted as it stands and must already be JSON text, while an error is
// encoded as a JSON string: the value 5 gives {"ok":5}, the error no gives {"err":"no"}.
std::string reply_envelope(const Result<std::string>& outcome) {
    if (outcome) return "{\"ok\":" + outcome.value() + "}";
    return "{\"err\":" + to_compact_json(Json(outcome.error())) + "}";
}

// Injecting at document start makes the script run before the page's own scripts. The manager
// keeps its own reference, so the one made here is released.
void add_script(WebKitUserContentManager* manager, const char* source) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

void PageBridge::connect_app(App& app, modules::EventListeners& listeners) {
    m_app = &app;
    m_listeners = &listeners;
}

void PageBridge::attach(WebKitWebView* view, const std::string& account_url, const std::vector<std::string>& page_scripts) {
    m_view = view;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    add_script(manager, bridge_script(account_url).c_str());
    for (const auto& script : page_scripts) add_script(manager, script.c_str());
    // Connected before the handler is registered, so that no message can arrive without a
    // receiver.
    g_signal_connect(manager, "script-message-with-reply-received::orlix", G_CALLBACK(&PageBridge::on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name, nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(&PageBridge::on_load_changed), this);
    // Closing the window destroys the view while commands still run (a
    // download goes on sending events): from then on there is no page to
    // reach, and nothing queued may touch the view.
    g_signal_connect(view, "destroy", G_CALLBACK(&PageBridge::on_view_destroyed), this);
}

void PageBridge::on_view_destroyed(GtkWidget* view, gpointer self) {
    auto* bridge = static_cast<PageBridge*>(self);
    if (reinterpret_cast<GtkWidget*>(bridge->m_view) != view) return;
    bridge->m_view = nullptr;
    // Zero means no document is committed. Resetting m_page below keeps the same page from being
    // dropped twice.
    if (bridge->m_page != 0 && bridge->m_listeners) bridge->m_listeners->drop_page(bridge->m_page);
    bridge->m_page = 0;
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* bridge = static_cast<PageBridge*>(self);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document: the old one's listeners are gone with it.
    if (bridge->m_page != 0 && bridge->m_listeners) bridge->m_listeners->drop_page(bridge->m_page);
    // Each committed document gets a new number. Messages already queued keep the old one, and
    // on_drain discards them.
    bridge->m_page = bridge->m_next_page++;
}

void PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<PageBridge*>(self)->handle_call(value, reply);
}

void PageBridge::handle_call(JSCValue* value, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(webkit_script_message_reply_ref(reply),
                                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
    // May be called once only: it moves both pointers out of pending, whose destructor then has
    // nothing left to release on the calling thread.
    Reply answer = [this, pending](Result<std::string> outcome) {
        auto owned = std::make_shared<PendingReply>(std::exchange(pending->reply, nullptr),
                                                    std::exchange(pending->context, nullptr));
        dispatch([owned, text = reply_envelope(outcome)] {
            JSCValue* result = jsc_value_new_string(owned->context, text.c_str());
            webkit_script_message_reply_return_value(owned->reply, result);
            g_object_unref(result);
        });
    };

    // Only the application's own page may call.
    const char* shown = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    if (!m_app || !shown || !is_app_uri(shown)) {
        answer(fail("calls are accepted only from " + std::string(app_origin)));
        return;
    }
    GCharHandle text(jsc_value_to_string(value));
    auto call = parse_json(text ? text.get() : "");
    if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string()) {
        answer(fail("malformed call"));
        return;
    }
    const std::string name = (*call)["cmd"].get<std::string>();
    // A call without arguments gets an empty object. The name above is a copy, so moving args out
    // of the parsed call does not disturb it.
    Json args = call->contains("args") ? std::move((*call)["args"]) : Json::object();
    m_app->call(name, std::move(args), m_page, std::move(answer));
}

void PageBridge::call_page(modules::PageId page, modules::CallbackId callback, std::string message_json) {
    wake(m_queue.push_message(page, callback, std::move(message_json)));
}

void PageBridge::dispatch(PageQueue::Task task) { wake(m_queue.push_task(std::move(task))); }

void PageBridge::wake(PageQueue::Wake wake) {
    if (wake == PageQueue::Wake::No) return;
    // g_idle_add_full may be called from any thread, and the callback runs in the main loop. The
    // default priority is higher than GTK's redraw priority, so replies do not wait behind
    // drawing. The source holds a plain pointer to the bridge, which must outlive it.
    g_idle_add_full(G_PRIORITY_DEFAULT, &PageBridge::on_drain, this, nullptr);
}

gboolean PageBridge::on_drain(gpointer self) {
    auto* bridge = static_cast<PageBridge*>(self);
    bridge->m_queue.drain([bridge](modules::PageId page, const std::string& script) {
        if (page != bridge->m_page || !bridge->m_view) return;  // that document is gone
        webkit_web_view_evaluate_javascript(bridge->m_view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
    // The source runs once; a later push that needs a wake adds a new one.
    return G_SOURCE_REMOVE;
}

}  // namespace orlix::shell::gtk
