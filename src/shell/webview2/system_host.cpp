/*
 * Passes links and files to the Windows shell and returns failures as a Status. open_uri and
 * reveal_item hold COM up from before their first shell call until they return; restart goes
 * straight to the platform layer.
 */
#include "shell/system_host.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/own_process.hpp"
#include "platform/windows/wide_text.hpp"
#include "shell/webview2/loader.hpp"

namespace orlix::shell {
namespace {

using platform::windows::to_wide;
using webview2::hresult_text;

// The shell's handlers may be COM objects: the calling thread needs COM for
// the length of the call. A worker thread already in another apartment kind
// keeps it.
class ComForCall {
public:
    ComForCall() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComForCall(const ComForCall&) = delete;
    ComForCall& operator=(const ComForCall&) = delete;
    ~ComForCall() {
        // S_FALSE, COM already up here in the same mode, counts as success and needs its own
        // CoUninitialize; RPC_E_CHANGED_MODE is a failure and must not be balanced.
        if (SUCCEEDED(m_result)) CoUninitialize();
    }

private:
    HRESULT m_result;
};

using ItemList = Handle<ITEMIDLIST_ABSOLUTE, &CoTaskMemFree>;

}  // namespace

Status SystemHost::open_uri(const std::string& uri) {
    const ComForCall com;
    const std::wstring target = to_wide(uri);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC completes the hand-over before returning, as COM may go right after; NO_UI leaves
    // errors to the return value.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return platform::windows::last_error_failure();
    return Ok{};
}

Status SystemHost::reveal_item(const std::string& path) {
    const ComForCall com;
    const std::wstring item = to_wide(path);
    if (GetFileAttributesW(item.c_str()) == INVALID_FILE_ATTRIBUTES) return platform::windows::last_error_failure();
    PIDLIST_ABSOLUTE raw = nullptr;
    const HRESULT parsed = SHParseDisplayName(item.c_str(), nullptr, &raw, 0, nullptr);
    // Declared after com, so the list is freed before COM goes, on the failure return too.
    const ItemList list(raw);
    if (FAILED(parsed)) return fail(hresult_text(parsed));
    // With a count of zero, the list itself names the item to select in its parent folder.
    const HRESULT shown = SHOpenFolderAndSelectItems(list.get(), 0, nullptr, 0);
    if (FAILED(shown)) return fail(hresult_text(shown));
    return Ok{};
}

Status SystemHost::restart() { return platform::restart_process(); }

}  // namespace orlix::shell
