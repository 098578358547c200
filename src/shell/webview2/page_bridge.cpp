/*
 * Takes calls from the page to the app and carries replies and events back. A web message passes
 * an origin check, is parsed and admitted under its document, and goes to the app with a closure
 * for the reply. Replies and page messages enter m_queue from whatever thread produces them, and
 * drain() posts them through m_view on the main thread. Until connect_app has run, incoming calls
 * are dropped.
 */
#include "shell/webview2/page_bridge.hpp"

#include "platform/windows/wide_text.hpp"
#include "shell/navigation.hpp"
#include "shell/webview2/co_task_text.hpp"
#include "shell/webview2/com_callback.hpp"

namespace orlix::shell::webview2 {

void PageBridge::connect_app(App& app, modules::EventListeners& listeners) {
    m_app = &app;
    m_listeners = &listeners;
}

HRESULT PageBridge::attach(const ComPtr<ICoreWebView2>& view) {
    m_view = view;
    EventRegistrationToken token{};
    // The token is not kept, so neither handler is removed again; both capture this, and the
    // bridge has to outlive the view's events.
    HRESULT result = view->add_WebMessageReceived(
        ORLIX_CALLBACK(ICoreWebView2WebMessageReceivedEventHandler,
                       [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                           handle_message(args);
                           return S_OK;
                       }).get(),
        &token);
    if (FAILED(result)) return result;
    // A new document: the old one's listeners are gone with it.
    return view->add_ContentLoading(ORLIX_CALLBACK(ICoreWebView2ContentLoadingEventHandler,
                                                   [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                                       document_changed();
                                                       return S_OK;
                                                   }).get(),
                                    &token);
}

void PageBridge::document_changed() {
    const modules::PageId gone = m_pages.document_changed();
    if (gone != 0 && m_listeners) m_listeners->drop_page(gone);
}

void PageBridge::handle_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    // Only the application's own page may call; anything else is ignored, as
    // it has no document of ours to answer.
    const std::string source = take_co_task_text(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
    if (!m_app || !is_within_origin(http_app_origin, source)) return;
    LPWSTR raw = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&raw))) return;  // not a string: not our bridge
    const std::string text = adopt_co_task_text(raw);
    auto call = parse_bridge_call(text);
    if (!call) return;

    const auto admitted = m_pages.admit(call->document);
    if (!admitted) return;  // a document that has gone
    // Dropped before the call runs, so that nothing the call emits goes to the replaced page's
    // listeners.
    if (admitted->replaced != 0 && m_listeners) m_listeners->drop_page(admitted->replaced);
    // The app may answer after this function has returned and on another thread, so document and
    // id are copied. The message text is built where the answer arrives; only post waits for the
    // main thread.
    Reply answer = [this, document = call->document, id = call->id](Result<std::string> outcome) {
        dispatch([this, message = reply_message(document, id, outcome)] { post(message); });
    };
    m_app->call(call->cmd, std::move(call->args), admitted->page, std::move(answer));
}

void PageBridge::call_page(modules::PageId page, modules::CallbackId callback, std::string message_json) {
    // Pushed before the wake, so the drain it causes finds the message; the queue decides whether
    // a wake is needed.
    if (m_queue.push_message(page, callback, std::move(message_json)) == PageQueue::Wake::Yes) m_wake();
}

void PageBridge::dispatch(PageQueue::Task task) {
    if (m_queue.push_task(std::move(task)) == PageQueue::Wake::Yes) m_wake();
}

void PageBridge::drain() {
    m_queue.drain_batches([this](modules::PageId page, const PageQueue::Batch& batch) {
        // A batch for page 0 is dropped even if shown_page() is 0 too. Replies do not pass this
        // test; their text names its document instead.
        if (page == 0 || page != m_pages.shown_page()) return;  // that document is gone
        post(batch_message(m_pages.shown_document(), batch));
    });
}

void PageBridge::post(const std::string& json) {
    if (!m_view) return;
    // Fails only when the view is gone; the page then waits for nothing.
    m_view->PostWebMessageAsJson(platform::windows::to_wide(json).c_str());
}

}  // namespace orlix::shell::webview2
