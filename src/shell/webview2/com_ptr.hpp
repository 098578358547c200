#pragma once
// Holds one reference to a COM interface, as Microsoft::WRL::ComPtr does
// (whose mingw-w64 copy needs __uuidof for every interface): copying adds a
// reference, destruction releases it. Interfaces are asked for by IID.

#include <unknwn.h>

#include <utility>

namespace orlix::shell::webview2 {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already owns (a factory's result).
    static ComPtr adopt(T* raw) {
        ComPtr p;
        p.m_raw = raw;
        return p;
    }
    // Adds a reference of its own to a pointer it is lent (a callback's argument).
    static ComPtr share(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }

    ComPtr(const ComPtr& other) : m_raw(other.m_raw) {
        if (m_raw) m_raw->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_raw, other.m_raw);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* raw = std::exchange(m_raw, nullptr)) raw->Release();
    }
    T* get() const { return m_raw; }
    T* operator->() const { return m_raw; }
    explicit operator bool() const { return m_raw != nullptr; }

    // For an out-parameter: releases what is held and lends the slot.
    T** put() {
        reset();
        return &m_raw;
    }

    // The same object through another of its interfaces; empty when it has none.
    template <class U>
    ComPtr<U> query(REFIID iid) const {
        ComPtr<U> other;
        if (m_raw) m_raw->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* m_raw = nullptr;
};

}  // namespace orlix::shell::webview2
