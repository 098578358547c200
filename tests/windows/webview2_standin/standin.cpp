// A stand-in WebView2 runtime for tests under Wine, where no real runtime can
// run: a WebView2Loader.dll exporting CreateCoreWebView2EnvironmentWithOptions
// and implementing, against the SDK's own WebView2.h, the interfaces the
// launcher's host uses. It plays a scripted page and records what the host
// does, then closes the window:
//   1. asks for "/" and for the script and the style index.html names, through
//      the host's WebResourceRequested handler, and compares each body with the
//      file of the same path under ORLIX_STANDIN_PAGE_DIR;
//   2. offers a navigation to a foreign origin, frame navigations to the own
//      and a foreign origin, a new window, requests for an asset while one of
//      the runtime's calls the host's handler makes fails (the request must
//      still get a response, never go to the network), the runtime's context
//      menus on the page, in an input and on a selection, the window
//      activated again, and a call from a foreign document, and records what
//      the host decided (what is left of each menu, whether focus went back
//      into the view);
//   3. posts the bridge calls of ORLIX_STANDIN_CALLS (one JSON object
//      {"cmd":…,"args":…} a line) one at a time as the page's bridge does, each
//      once the answer to the one before has come, and records every message
//      the host posts back. A last line "close" closes the window as soon as
//      the call before it has sent an event, while it still runs. A line
//      "await-file NAME" waits (up to a minute, the page's message loop
//      running) for the file named by the environment variable NAME, as a
//      page would wait for the game it launched. A line "running" after a
//      call goes on to the next line once that call has sent an event, leaving
//      it running. A line "process-failed KIND" raises ProcessFailed of that
//      kind (browser, render, unresponsive, frame, gpu, utility) and records
//      the host's answer: a reload (the page loads again, a new document), the
//      view closed and a new environment made (its page loads again and the
//      calls go on in it), its message loop ended, or nothing. "{{token}}" in a call stands
//      for the last "token" the host answered with (the session of a login),
//      "{{rid}}" for the last "rid" (an update's handle), "{{answer}}" for the
//      last answer that was a plain number or text (a package's handle).
// Before that it records the window's class background and the settings,
// colours and focus the host gives the view as it makes it.
// The record goes to ORLIX_STANDIN_RECORD, one line per fact, the first the
// launcher's command-line arguments; every "token"
// the host posts is recorded as "<masked>", so no secret reaches the record.
//
// Like the real runtime, it raises every completion and event on the thread
// that created the environment, from that thread's message loop and never
// inside the host's own call, and it records a host call made on another
// thread as "wrong thread".

#include "shell/webview2/com_object.hpp"
#include "shell/webview2/webview2_api.hpp"
#include "stubs.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* wide) {
    if (!wide) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), size);
    return result;
}

LPWSTR co_task_copy(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The record, appended to line by line: a launcher that ends its own process
// (the install of its update) keeps what it did up to then, and the launcher
// an installer starts again adds its own run after it.
class Record {
public:
    void line(const std::string& text) {
        std::ofstream out(wide(environment("ORLIX_STANDIN_RECORD")).c_str(), std::ios::binary | std::ios::app);
        out << text << "\n";
    }
};

Record& record() {
    static Record instance;
    return instance;
}

// The launcher's command line after its program path, as the process got it.
std::string launcher_arguments() {
    const std::wstring line = GetCommandLineW();
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
        at = line.find_first_of(L" \t");
        if (at == std::wstring::npos) at = line.size();
    }
    at = line.find_first_not_of(L" \t", at);
    return at == std::wstring::npos ? "" : utf8(line.substr(at).c_str());
}

DWORD ui_thread = 0;

// Which of the runtime's calls fails once, for the host's resource handler.
enum class Fault { None, GetRequest, CreateResponse, PutResponse };
Fault pending_fault = Fault::None;

bool take_fault(Fault fault) {
    if (pending_fault != fault) return false;
    pending_fault = Fault::None;
    return true;
}

void check_thread(const char* method) {
    if (GetCurrentThreadId() != ui_thread) record().line(std::string("wrong thread: ") + method);
}

// Runs `step` later on the UI thread, from its message loop.
HWND post_target = nullptr;
constexpr UINT run_message = WM_APP + 77;

void later(std::function<void()> step) {
    PostMessageW(post_target, run_message, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(step))));
}

LRESULT CALLBACK post_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != run_message) return DefWindowProcW(window, message, wparam, lparam);
    std::unique_ptr<std::function<void()>> step(reinterpret_cast<std::function<void()>*>(lparam));
    (*step)();
    return 0;
}

void make_post_target() {
    WNDCLASSW description{};
    description.lpfnWndProc = post_procedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"OrlixStandinRuntime";
    RegisterClassW(&description);
    post_target = CreateWindowExW(0, description.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, description.hInstance, nullptr);
}

// One stand-in object answering one interface, or the versions of one
// interface its stub extends (and IUnknown).
template <class Stub>
class Object : public orlix::shell::webview2::ComObject<Stub> {
public:
    explicit Object(REFIID iid) : m_iids{iid} {}
    explicit Object(std::vector<IID> iids) : m_iids(std::move(iids)) {}

private:
    bool answers(REFIID iid) const override {
        return std::any_of(m_iids.begin(), m_iids.end(), [&](const IID& own) { return IsEqualIID(iid, own); });
    }

    std::vector<IID> m_iids;
};

template <class T>
void release(T* p) {
    if (p) p->Release();
}

// ---- event arguments -------------------------------------------------------

class Request final : public Object<Stub_ICoreWebView2WebResourceRequest> {
public:
    explicit Request(std::string uri) : Object(IID_ICoreWebView2WebResourceRequest), m_uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(wide(m_uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        *method = co_task_copy(L"GET");
        return S_OK;
    }

private:
    std::string m_uri;
};

class Response final : public Object<Stub_ICoreWebView2WebResourceResponse> {
public:
    Response(IStream* content, int status, std::string reason, std::string headers)
        : Object(IID_ICoreWebView2WebResourceResponse), content(content), status(status), reason(std::move(reason)),
          headers(std::move(headers)) {
        if (content) content->AddRef();
    }
    ~Response() override { release(content); }
    IStream* content;
    int status;
    std::string reason;
    std::string headers;
};

class ResourceArgs final : public Object<Stub_ICoreWebView2WebResourceRequestedEventArgs> {
public:
    explicit ResourceArgs(std::string uri) : Object(IID_ICoreWebView2WebResourceRequestedEventArgs), m_request(new Request(std::move(uri))) {}
    ~ResourceArgs() override {
        release(m_request);
        release(response);
    }
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        check_thread("get_Request");
        if (take_fault(Fault::GetRequest)) return E_FAIL;
        m_request->AddRef();
        *request = m_request;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
        check_thread("put_Response");
        if (take_fault(Fault::PutResponse)) return E_FAIL;
        release(response);
        // Only this runtime's responses exist: the host makes them through
        // the environment.
        response = static_cast<Response*>(value);
        if (response) response->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        return S_OK;
    }
    Response* response = nullptr;

private:
    Request* m_request;
};

class MessageArgs final : public Object<Stub_ICoreWebView2WebMessageReceivedEventArgs> {
public:
    MessageArgs(std::string source, std::string text)
        : Object(IID_ICoreWebView2WebMessageReceivedEventArgs), m_source(std::move(source)), m_text(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        *source = co_task_copy(wide(m_source));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        *text = co_task_copy(wide(m_text));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        *json = nullptr;
        return E_NOTIMPL;
    }

private:
    std::string m_source;
    std::string m_text;
};

class NavigationArgs final : public Object<Stub_ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit NavigationArgs(std::string uri) : Object(IID_ICoreWebView2NavigationStartingEventArgs), m_uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(wide(m_uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancelled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        check_thread("put_Cancel");
        cancelled = cancel;
        return S_OK;
    }
    BOOL cancelled = FALSE;

private:
    std::string m_uri;
};

class NewWindowArgs final : public Object<Stub_ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::string uri) : Object(IID_ICoreWebView2NewWindowRequestedEventArgs), m_uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(wide(m_uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        check_thread("put_Handled");
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        *value = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
        new_window = true;
        return S_OK;
    }
    BOOL handled = FALSE;
    bool new_window = false;

private:
    std::string m_uri;
};

class ContentLoadingArgs final : public Object<Stub_ICoreWebView2ContentLoadingEventArgs> {
public:
    ContentLoadingArgs() : Object(IID_ICoreWebView2ContentLoadingEventArgs) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = 1;
        return S_OK;
    }
};

class ProcessFailedArgs final : public Object<Stub_ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : Object(IID_ICoreWebView2ProcessFailedEventArgs), m_kind(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = m_kind;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
};

// A context menu as the runtime would offer it: named entries, "-" a separator.
class MenuItem final : public Object<Stub_ICoreWebView2ContextMenuItem> {
public:
    explicit MenuItem(std::string name) : Object(IID_ICoreWebView2ContextMenuItem), m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
        *value = co_task_copy(m_name == "-" ? L"" : wide(m_name));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override {
        *value = m_name == "-" ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        return S_OK;
    }

private:
    std::string m_name;
};

class MenuItems final : public Object<Stub_ICoreWebView2ContextMenuItemCollection> {
public:
    explicit MenuItems(const std::vector<std::string>& names) : Object(IID_ICoreWebView2ContextMenuItemCollection) {
        for (const auto& name : names) m_items.push_back(new MenuItem(name));
    }
    ~MenuItems() override {
        for (auto* item : m_items) item->Release();
    }
    std::string names() const {
        std::string text;
        for (auto* item : m_items) text += (text.empty() ? "" : " ") + item->name();
        return text;
    }
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
        check_thread("get_Count");
        *value = static_cast<UINT32>(m_items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override {
        if (index >= m_items.size()) return E_INVALIDARG;
        m_items[index]->AddRef();
        *value = m_items[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= m_items.size()) return E_INVALIDARG;
        m_items[index]->Release();
        m_items.erase(m_items.begin() + index);
        return S_OK;
    }

private:
    std::vector<MenuItem*> m_items;
};

class MenuArgs final : public Object<Stub_ICoreWebView2ContextMenuRequestedEventArgs> {
public:
    explicit MenuArgs(const std::vector<std::string>& names)
        : Object(IID_ICoreWebView2ContextMenuRequestedEventArgs), items(new MenuItems(names)) {}
    ~MenuArgs() override { items->Release(); }
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
        items->AddRef();
        *value = items;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    MenuItems* items;
    BOOL handled = FALSE;
};

// How often the host moved focus into the view.
std::atomic<int> focus_moves{0};

// The scripted page's progress, kept across the views the host makes: a view
// made again after its browser process failed goes on with the calls.
struct RoadState {
    std::vector<std::string> calls;
    std::size_t next = 0;
    std::uint64_t waiting_for = 0;
    bool close_on_event = false;
    bool go_on_on_event = false;
    std::string token;
    std::string rid = "null";
    std::string answer = "null";
    int loads = 0;
    std::string document = "5a4d";  // the scripted page's document text, a new one per load
    bool page_pending = false;       // the host reloads the page or makes the view again
};
RoadState road;

// ---- the view --------------------------------------------------------------

class Settings final : public Object<Stub_ICoreWebView2Settings6> {
public:
    Settings()
        : Object({IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4,
                  IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6}) {}
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
        record().line("zoom control " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
        record().line("status bar " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
        record().line("browser accelerator keys " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override {
        record().line("pinch zoom " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override {
        record().line("swipe navigation " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
        record().line("devtools " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override {
        record().line("host objects " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override {
        record().line("web messages " + std::to_string(value));
        return S_OK;
    }
};

// Keeps the registered handlers of one event, each with its own reference.
template <class Handler>
class Handlers {
public:
    ~Handlers() {
        for (auto* h : m_list) release(h);
    }
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        handler->AddRef();
        m_list.push_back(handler);
        token->value = static_cast<__int64>(m_list.size());
        return S_OK;
    }
    template <class... Args>
    void raise(Args... args) {
        for (auto* h : m_list) h->Invoke(args...);
    }
    bool empty() const { return m_list.empty(); }

private:
    std::vector<Handler*> m_list;
};

constexpr const char* origin = "http://orlix.localhost";
constexpr const char* foreign = "https://example.invalid";

// The view answers ICoreWebView2 up to ICoreWebView2_14, whose
// ServerCertificateErrorDetected the host needs when ORLIX_CA_FILE is set.
class View final : public Object<Stub_ICoreWebView2_14> {
public:
    explicit View(HWND parent)
        : Object({IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4, IID_ICoreWebView2_5,
                  IID_ICoreWebView2_6, IID_ICoreWebView2_7, IID_ICoreWebView2_8, IID_ICoreWebView2_9, IID_ICoreWebView2_10,
                  IID_ICoreWebView2_11, IID_ICoreWebView2_12, IID_ICoreWebView2_13, IID_ICoreWebView2_14}),
          m_parent(parent) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        check_thread("get_Settings");
        *settings = new Settings();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        check_thread("AddWebResourceRequestedFilter");
        record().line("resource filter " + utf8(uri) + " context " + std::to_string(context));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        check_thread("add_WebResourceRequested");
        return m_resources.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        check_thread("add_WebMessageReceived");
        return m_messages.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) override {
        check_thread("add_ContentLoading");
        return m_content_loading.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        check_thread("add_NavigationStarting");
        return m_navigation.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                          EventRegistrationToken* token) override {
        check_thread("add_FrameNavigationStarting");
        return m_frame_navigation.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        check_thread("add_NewWindowRequested");
        return m_new_window.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        check_thread("add_ContextMenuRequested");
        return m_context_menus.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler,
                                                                 EventRegistrationToken* token) override {
        check_thread("add_ServerCertificateErrorDetected");
        record().line("server certificate errors handled");
        return m_certificate_errors.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        check_thread("AddScriptToExecuteOnDocumentCreated");
        const std::string text = utf8(script);
        m_scripts.push_back(text);
        if (handler) handler->AddRef();
        later([handler, id = m_scripts.size()] {
            const std::wstring name = L"script" + std::to_wstring(id);
            if (handler) {
                handler->Invoke(S_OK, name.c_str());
                handler->Release();
            }
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) override {
        check_thread("add_ProcessFailed");
        return m_process_failed.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE Reload() override {
        check_thread("Reload");
        record().line("reload");
        road.page_pending = true;
        AddRef();
        later([this] {
            load(m_source);
            Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        check_thread("Navigate");
        const std::string target = utf8(uri);
        record().line("navigate " + target + " after " + std::to_string(m_scripts.size()) + " scripts");
        for (std::size_t i = 0; i < m_scripts.size(); ++i) {
            record().line("script " + std::to_string(i + 1) + " defines __ORLIX__: " +
                          (m_scripts[i].find("window.__ORLIX__ = {") != std::string::npos ? "yes" : "no"));
        }
        AddRef();
        later([this, target] {
            load(target);
            Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        check_thread("PostWebMessageAsJson");
        const std::string text = utf8(json);
        std::smatch token;
        if (std::regex_search(text, token, token_member)) road.token = token[1].str();
        std::smatch found;
        if (std::regex_search(text, found, rid_member)) road.rid = found[1].str();
        if (std::regex_search(text, found, plain_answer)) road.answer = found[1].str();
        record().line("posted " + std::regex_replace(text, token_member, R"("token":"<masked>")"));
        if (road.close_on_event && text.find("\"batch\":") != std::string::npos) {
            road.close_on_event = false;
            record().line("closing the window while call " + std::to_string(road.waiting_for) + " runs");
            road.waiting_for = 0;
            finish();
            return S_OK;
        }
        if (road.go_on_on_event && text.find("\"batch\":") != std::string::npos) {
            road.go_on_on_event = false;
            record().line("call " + std::to_string(road.waiting_for) + " left running");
            road.waiting_for = 0;
            AddRef();
            later([this] {
                next_call();
                Release();
            });
            return S_OK;
        }
        if (text.find("\"reply\":" + std::to_string(road.waiting_for) + ",") != std::string::npos) {
            AddRef();
            later([this] {
                next_call();
                Release();
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        check_thread("ExecuteScript");
        record().line("script run " + utf8(script));
        if (handler) {
            handler->AddRef();
            later([handler] {
                handler->Invoke(S_OK, L"null");
                handler->Release();
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        *uri = co_task_copy(wide(m_source));
        return S_OK;
    }

private:
    // Step 1: the document and what it names.
    void load(const std::string& target) {
        auto* starting = new NavigationArgs(target);
        m_navigation.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationStartingEventArgs*>(starting));
        const bool cancelled = starting->cancelled;
        starting->Release();
        record().line("navigation to " + target + (cancelled ? " refused" : " allowed"));
        if (cancelled) return finish();
        m_source = target;
        auto* loading = new ContentLoadingArgs();
        m_content_loading.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ContentLoadingEventArgs*>(loading));
        loading->Release();

        const std::string page = fetch(target, "/index.html");
        std::smatch found;
        if (std::regex_search(page, found, std::regex(R"re(<script[^>]*src="([^"]+)")re"))) fetch(origin + found[1].str(), found[1].str());
        else record().line("index.html names no script");
        if (std::regex_search(page, found, std::regex(R"re(<link[^>]*href="([^"]+\.css)")re"))) fetch(origin + found[1].str(), found[1].str());
        else record().line("index.html names no style sheet");
        if (road.loads++ > 0) {
            road.document = "5a4d" + std::to_string(road.loads);
            road.page_pending = false;
            record().line("page loaded again, document " + road.document);
            return next_call();
        }
        fetch(std::string(origin) + "/no-such-file.js", "");

        refusals();
        road.calls = read_calls();
        next_call();
    }

    // Asks the host for `uri`; records status, content type and whether the
    // body is the file `path` of the page directory. Answers the body.
    std::string fetch(const std::string& uri, const std::string& path) {
        auto* args = new ResourceArgs(uri);
        m_resources.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
        std::string line = "resource " + uri.substr(std::string(origin).size()) + ": ";
        std::string body;
        if (!args->response) {
            record().line(line + "no response");
            args->Release();
            return body;
        }
        Response* response = args->response;
        body = read_stream(response->content);
        std::smatch type;
        const std::string content_type =
            std::regex_search(response->headers, type, std::regex("(^|\r\n)Content-Type: ([^\r\n]*)")) ? type[2].str() : "none";
        line += std::to_string(response->status) + " " + response->reason + ", " + content_type;
        if (!path.empty()) line += body == read_page_file(path) ? ", bytes match" : ", bytes DIFFER";
        // Any header beyond the type, a CORS opening for instance, shows.
        std::istringstream headers(response->headers);
        for (std::string header; std::getline(headers, header);) {
            if (!header.empty() && header.back() == '\r') header.pop_back();
            if (!header.empty() && !header.starts_with("Content-Type: ")) line += ", also " + header;
        }
        record().line(line);
        args->Release();
        return body;
    }

    static std::string read_stream(IStream* stream) {
        std::string bytes;
        if (!stream) return bytes;
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        char buffer[65536];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
        return bytes;
    }

    static std::string read_page_file(const std::string& path) {
        std::string file = environment("ORLIX_STANDIN_PAGE_DIR") + path;
        for (auto& c : file) {
            if (c == '/') c = '\\';
        }
        std::ifstream in(wide(file).c_str(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static inline const std::regex token_member{R"re("token":"([^"\\]*)")re"};
    static inline const std::regex rid_member{R"re("rid":(\d+))re"};
    // An answer that is a number, a word or a string without quotes in it.
    static inline const std::regex plain_answer{R"re("reply":\d+,"ok":("[^"\\]*"|[-\w.]+)\})re"};

    static std::vector<std::string> read_calls() {
        std::vector<std::string> calls;
        std::ifstream in(wide(environment("ORLIX_STANDIN_CALLS")).c_str(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if ((line.size() > 1 && line.front() == '{') || line == "close" || line == "running" || line.starts_with("await-file ") ||
                line.starts_with("process-failed "))
                calls.push_back(line);
        }
        return calls;
    }

    void send(const std::string& source, std::uint64_t id, const std::string& call) {
        const std::string text = "{\"doc\":\"" + road.document + "\",\"id\":" + std::to_string(id) + "," + call.substr(1);
        auto* args = new MessageArgs(source, text);
        m_messages.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
        args->Release();
    }

    // Step 3: the calls, one after the other; then the page is done.
    void next_call() {
        if (road.next >= road.calls.size()) {
            road.waiting_for = 0;
            AddRef();
            later([this] {
                record().line("done");
                finish();
                Release();
            });
            return;
        }
        const std::string& call = road.calls[road.next++];
        if (call.starts_with("await-file ")) {
            const std::string name = call.substr(std::string("await-file ").size());
            road.waiting_for = 0;
            return await_file(name, wide(environment(name.c_str())), GetTickCount64() + 60000);
        }
        if (call.starts_with("process-failed ")) return raise_process_failure(call.substr(std::string("process-failed ").size()));
        road.waiting_for = road.next;
        record().line("call " + std::to_string(road.next) + " " + call);
        road.close_on_event = road.next < road.calls.size() && road.calls[road.next] == "close";
        road.go_on_on_event = road.next < road.calls.size() && road.calls[road.next] == "running";
        if (road.go_on_on_event) ++road.next;
        std::string sent = std::regex_replace(call, std::regex(R"(\{\{token\}\})"), road.token);
        sent = std::regex_replace(sent, std::regex(R"(\{\{rid\}\})"), road.rid);
        sent = std::regex_replace(sent, std::regex(R"(\{\{answer\}\})"), road.answer);
        send(m_source, road.waiting_for, sent);
    }

    // Polls for `path` from the message loop, so the host goes on running.
    void await_file(const std::string& name, const std::wstring& path, ULONGLONG deadline) {
        const bool there = !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (there || GetTickCount64() > deadline) {
            record().line("file of " + name + (there ? " appeared" : " never appeared"));
            AddRef();
            later([this] {
                next_call();
                Release();
            });
            return;
        }
        Sleep(50);
        AddRef();
        later([this, name, path, deadline] {
            await_file(name, path, deadline);
            Release();
        });
    }

    void raise_process_failure(const std::string& name) {
        static const std::vector<std::pair<std::string, COREWEBVIEW2_PROCESS_FAILED_KIND>> kinds{
            {"browser", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
            {"render", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
            {"unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
            {"frame", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
            {"gpu", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
            {"utility", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED}};
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto& entry) { return entry.first == name; });
        if (kind == kinds.end()) {
            record().line("no process kind " + name);
            return finish();
        }
        road.waiting_for = 0;
        road.page_pending = false;
        record().line("process failed: " + name);
        auto* args = new ProcessFailedArgs(kind->second);
        m_process_failed.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
        args->Release();
        // What the host does comes before this in the message loop: its own
        // posted work, and a reload or a new environment marks the page pending.
        AddRef();
        later([this, loads = road.loads] {
            settle(loads);
            Release();
        });
    }

    void settle(int loads_before) {
        MSG quit{};
        if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return record().line("message loop ended");
        // The page loads again, or has already: that load goes on with the calls.
        if (road.page_pending || road.loads != loads_before) return;
        record().line("host did nothing");
        next_call();
    }

    // Step 2: what the host must refuse.
    void refusals() {
        const std::string away = std::string(foreign) + "/away";
        auto* starting = new NavigationArgs(away);
        m_navigation.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationStartingEventArgs*>(starting));
        record().line("navigation to " + away + (starting->cancelled ? " refused" : " allowed"));
        starting->Release();

        // Frames: one of the page's own origin, one of another.
        for (const std::string frame : {std::string(origin) + "/index.html", std::string(foreign) + "/frame"}) {
            auto* args = new NavigationArgs(frame);
            m_frame_navigation.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
            record().line("frame navigation to " + frame + (args->cancelled ? " refused" : " allowed"));
            args->Release();
        }

        // An asset asked for while one call of the runtime fails.
        for (const auto& [fault, name] : {std::pair{Fault::GetRequest, "get_Request"}, {Fault::CreateResponse, "CreateWebResourceResponse"},
                                          {Fault::PutResponse, "put_Response"}}) {
            pending_fault = fault;
            const std::string uri = std::string(origin) + "/index.html";
            auto* args = new ResourceArgs(uri);
            m_resources.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
            std::string line = std::string("resource /index.html while ") + name + " fails: ";
            if (pending_fault != Fault::None) line += "the call was never made, ";
            pending_fault = Fault::None;
            if (!args->response) {
                line += "no response, the request goes to the network";
            } else {
                line += std::to_string(args->response->status) + " " + args->response->reason + ", " +
                        std::to_string(read_stream(args->response->content).size()) + " bytes";
            }
            record().line(line);
            args->Release();
        }

        // A page-opened window to a target no link handler may take.
        auto* window = new NewWindowArgs("file:///C:/windows/system32/calc.exe");
        m_new_window.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(window));
        record().line(std::string("new window ") + (window->handled ? "handled" : "left to the runtime") +
                      (window->new_window ? ", a view given" : ", no view given"));
        window->Release();

        // The runtime's own context menus: on the page, in an input, on a selection.
        context_menu("page", {"back", "forward", "reload", "-", "saveAs", "print", "-", "inspectElement"});
        context_menu("input", {"emoji", "-", "undo", "redo", "-", "cut", "copy", "paste", "pasteAsPlainText", "-", "selectAll",
                               "-", "inspectElement"});
        context_menu("selection", {"copy", "-", "webSelect", "share", "print", "-", "inspectElement"});

        // The player comes back to the window (Alt+Tab, restored from the task bar).
        SendMessageW(m_parent, WM_ACTIVATE, WA_INACTIVE, 0);
        const int moves = focus_moves;
        SendMessageW(m_parent, WM_ACTIVATE, WA_ACTIVE, 0);
        record().line(std::string("window activated again: focus ") +
                      (focus_moves > moves ? "moved into the view" : "left with the window"));

        // A call from a document of another origin: never answered (an
        // answer would show in the record among the calls' answers).
        send(std::string(foreign) + "/index.html", 99, R"({"cmd":"plugin:app|version","args":{}})");
    }

    void context_menu(const char* where, const std::vector<std::string>& names) {
        auto* args = new MenuArgs(names);
        m_context_menus.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args));
        record().line(std::string("context menu on the ") + where + ": " +
                      (args->handled ? "none shown" : args->items->names()));
        args->Release();
    }

    void finish() {
        PostMessageW(m_parent, WM_CLOSE, 0, 0);
    }

    HWND m_parent;
    std::string m_source;
    std::vector<std::string> m_scripts;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> m_resources;
    Handlers<ICoreWebView2WebMessageReceivedEventHandler> m_messages;
    Handlers<ICoreWebView2ContentLoadingEventHandler> m_content_loading;
    Handlers<ICoreWebView2NavigationStartingEventHandler> m_navigation;
    Handlers<ICoreWebView2NavigationStartingEventHandler> m_frame_navigation;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> m_new_window;
    Handlers<ICoreWebView2ServerCertificateErrorDetectedEventHandler> m_certificate_errors;
    Handlers<ICoreWebView2ContextMenuRequestedEventHandler> m_context_menus;
    Handlers<ICoreWebView2ProcessFailedEventHandler> m_process_failed;
};

class Controller final : public Object<Stub_ICoreWebView2Controller2> {
public:
    explicit Controller(HWND parent)
        : Object({IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2}), m_view(new View(parent)) {}
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
        check_thread("put_DefaultBackgroundColor");
        char text[64];
        std::snprintf(text, sizeof text, "default background #%02x%02x%02x alpha %d", color.R, color.G, color.B, color.A);
        record().line(text);
        return S_OK;
    }
    ~Controller() override { release(m_view); }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        check_thread("get_CoreWebView2");
        m_view->AddRef();
        *view = m_view;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        check_thread("put_Bounds");
        if (!m_bounds_recorded) record().line("bounds " + std::to_string(bounds.right - bounds.left) + "x" +
                                              std::to_string(bounds.bottom - bounds.top));
        m_bounds_recorded = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        record().line("visible " + std::to_string(visible));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        check_thread("Close");
        record().line("controller closed");
        road.page_pending = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        check_thread("MoveFocus");
        // The first time in the record's order; later ones (the system's own
        // activations come when they come) only counted.
        if (focus_moves++ == 0) record().line("focus moved into the view, reason " + std::to_string(reason));
        return S_OK;
    }

private:
    View* m_view;
    bool m_bounds_recorded = false;
};

// What the window paints before the view has drawn: its class brush.
std::string class_background(HWND window) {
    const auto brush = static_cast<ULONG_PTR>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    if (brush == 0) return "none";
    // A system colour's index plus one stands for its brush.
    if (brush <= COLOR_MENUBAR + 1) return "system colour " + std::to_string(brush - 1);
    LOGBRUSH description{};
    if (!GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof description, &description)) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(description.lbColor), GetGValue(description.lbColor),
                  GetBValue(description.lbColor));
    return text;
}

class Environment final : public Object<Stub_ICoreWebView2Environment> {
public:
    Environment() : Object(IID_ICoreWebView2Environment) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        check_thread("CreateCoreWebView2Controller");
        if (!handler) return E_POINTER;
        record().line("window background " + class_background(parent));
        handler->AddRef();
        later([parent, handler] {
            auto* controller = new Controller(parent);
            handler->Invoke(S_OK, controller);
            controller->Release();
            handler->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        check_thread("CreateWebResourceResponse");
        if (take_fault(Fault::CreateResponse)) return E_OUTOFMEMORY;
        *response = new Response(content, status, utf8(reason), utf8(headers));
        return S_OK;
    }
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    ui_thread = GetCurrentThreadId();
    make_post_target();
    record().line("arguments: " + launcher_arguments());
    const std::string folder = utf8(user_data_folder);
    const std::string expected_end = "\\com.orlix.launcher";
    record().line(std::string("user data folder under local app data: ") +
                  (folder.size() > expected_end.size() && folder.ends_with(expected_end) &&
                           folder.find("\\AppData\\Local\\") != std::string::npos
                       ? "yes"
                       : "no (" + folder + ")"));
    handler->AddRef();
    later([handler] {
        auto* environment = new Environment();
        handler->Invoke(S_OK, environment);
        environment->Release();
        handler->Release();
    });
    return S_OK;
}
