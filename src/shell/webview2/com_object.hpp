#pragma once
// IUnknown for a COM object of this process that implements Interface:
// QueryInterface answers IUnknown and what `answers` accepts, and the
// reference count is atomic, since WebView2 may release an object on another
// thread. The object is made with one reference and deletes itself when the
// last one goes.

#include <unknwn.h>

#include <atomic>

namespace orlix::shell::webview2 {

template <class Interface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (answers(iid) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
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

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // Whether the object answers `iid` besides IUnknown.
    virtual bool answers(REFIID iid) const = 0;

private:
    std::atomic<ULONG> m_references{1};
};

}  // namespace orlix::shell::webview2
