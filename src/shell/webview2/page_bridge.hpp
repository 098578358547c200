#pragma once
// The page bridge of the WebView2 view: calls arrive as web messages from the
// application's own page, go to the app, and answers, events and channel
// messages go back as JSON web messages through one queue drained on the
// main thread, so every answer reaches the page after the events sent before
// it (shell/page_scripts.hpp describes the messages).
//
// call_page and dispatch are safe from any thread; everything else runs on
// the main thread, where WebView2 raises its events.

#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/modules/event_listeners.hpp"
#include "shell/page_queue.hpp"
#include "shell/web_messages.hpp"
#include "shell/webview2/com_ptr.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace orlix::shell::webview2 {

class PageBridge final : public modules::PageChannel {
public:
    // `wake` asks the main thread to call drain(); safe from any thread.
    explicit PageBridge(std::function<void()> wake) : m_wake(std::move(wake)) {}
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // Set once, before the first page loads.
    void connect_app(App& app, modules::EventListeners& listeners);

    // Listens to the view's messages and document changes.
    HRESULT attach(const ComPtr<ICoreWebView2>& view);

    void call_page(modules::PageId page, modules::CallbackId callback, std::string message_json) override;

    // Runs `task` on the main thread, in order with everything else queued.
    void dispatch(PageQueue::Task task);

    // Main thread: delivers everything queued.
    void drain();

private:
    void handle_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void document_changed();
    void post(const std::string& json);

    std::function<void()> m_wake;
    App* m_app = nullptr;
    modules::EventListeners* m_listeners = nullptr;
    ComPtr<ICoreWebView2> m_view;
    DocumentPages m_pages;  // main thread only
    PageQueue m_queue;
};

}  // namespace orlix::shell::webview2
