#pragma once
// The page bridge of one web view: injects the bootstrap and link scripts,
// receives the page's calls through a script message handler with reply,
// hands them to the app, and sends replies, events and channel messages back
// through one queue drained on the main thread.
//
// call_page is safe from any thread; everything else runs on the main thread.

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/modules/event_listeners.hpp"
#include "shell/page_queue.hpp"

namespace orlix::shell::gtk {

class PageBridge final : public modules::PageChannel {
public:
    PageBridge() = default;
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // Set once, before the first page loads.
    void connect_app(App& app, modules::EventListeners& listeners);

    // Adds the scripts in order (bridge first, then `page_scripts`) and the
    // message handler to `view`'s content manager.
    void attach(WebKitWebView* view, const std::string& account_url, const std::vector<std::string>& page_scripts);

    void call_page(modules::PageId page, modules::CallbackId callback, std::string message_json) override;

    // Runs `task` on the main thread, in order with everything else queued.
    void dispatch(PageQueue::Task task);

private:
    static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_view_destroyed(GtkWidget* view, gpointer self);
    static gboolean on_drain(gpointer self);

    void handle_call(JSCValue* value, WebKitScriptMessageReply* reply);
    void wake(PageQueue::Wake wake);

    App* m_app = nullptr;
    modules::EventListeners* m_listeners = nullptr;
    WebKitWebView* m_view = nullptr;  // owned by the window; cleared when it is destroyed
    modules::PageId m_page = 0;       // the document now shown; main thread only
    modules::PageId m_next_page = 1;
    PageQueue m_queue;
};

}  // namespace orlix::shell::gtk
