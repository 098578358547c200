#pragma once
// COM objects for WebView2's one-method handler interfaces
// (ICoreWebView2...Handler, each with Invoke(a, b)) around a C++ function,
// in place of WRL's Callback<>, which mingw-w64 lacks. Reference counting is
// atomic: WebView2 may release a handler on another thread.

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "shell/webview2/com_ptr.hpp"

namespace orlix::shell::webview2 {

template <class Interface, class Method = decltype(&Interface::Invoke)>
class Callback;

template <class Interface, class... Args>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    Callback(REFIID iid, Function function) : m_iid(iid), m_function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, m_iid) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

private:
    ~Callback() = default;

    std::atomic<ULONG> m_references{1};
    const IID m_iid;
    Function m_function;
};

// A new handler holding `function`; the caller owns its one reference.
template <class Interface, class F>
ComPtr<Interface> make_callback(REFIID iid, F&& function) {
    return ComPtr<Interface>::adopt(new Callback<Interface>(iid, std::forward<F>(function)));
}

}  // namespace orlix::shell::webview2

// make_callback for Interface with its IID_ constant.
#define ORLIX_CALLBACK(Interface, ...) ::orlix::shell::webview2::make_callback<Interface>(IID_##Interface, __VA_ARGS__)
