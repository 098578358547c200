#pragma once
// Texts WebView2 hands out in CoTaskMemAlloc'd UTF-16 buffers, taken over,
// freed and converted to UTF-8.

#include <objbase.h>

#include <string>

#include "base/handle.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::shell::webview2 {

using CoTaskText = Handle<wchar_t, &CoTaskMemFree>;

// Frees `raw`; "" for null.
inline std::string adopt_co_task_text(LPWSTR raw) {
    const CoTaskText owned(raw);
    return owned ? platform::windows::to_utf8(owned.get()) : std::string();
}

// The text a getter such as get_Uri answers; "" when it fails.
template <class Object, class Owner>
std::string take_co_task_text(Object* object, HRESULT (STDMETHODCALLTYPE Owner::*getter)(LPWSTR*)) {
    LPWSTR raw = nullptr;
    const HRESULT result = (object->*getter)(&raw);
    const std::string text = adopt_co_task_text(raw);
    return SUCCEEDED(result) ? text : std::string();
}

}  // namespace orlix::shell::webview2
