#pragma once
// COM objects for WebView2's one-method handler interfaces
// (ICoreWebView2...Handler, each with Invoke(a, b)) around a C++ function,
// in place of WRL's Callback<>, which mingw-w64 lacks.

#include <functional>
#include <utility>

#include "shell/webview2/com_object.hpp"
#include "shell/webview2/com_ptr.hpp"

namespace orlix::shell::webview2 {

template <class Interface, class Method = decltype(&Interface::Invoke)>
class Callback;

template <class Interface, class... Args>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public ComObject<Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;

    Callback(REFIID iid, Function function) : m_iid(iid), m_function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

private:
    ~Callback() override = default;
    bool answers(REFIID iid) const override { return IsEqualIID(iid, m_iid); }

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
