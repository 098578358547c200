/*
 * Sets WebView2 switches once and filters the context menu at each request.
 * turn_off_browser_features works directly on the settings object, while trim_context_menus
 * registers a handler that passes every request to trim. There the runtime's items are copied into
 * plain MenuEntry values, kept_menu_entries picks the positions to keep, and the others are
 * removed from the runtime's own collection. An interface the runtime lacks counts as success.
 */
#include "shell/webview2/browser_features.hpp"

#include <vector>

#include "shell/context_menu.hpp"
#include "shell/webview2/co_task_text.hpp"
#include "shell/webview2/com_callback.hpp"

namespace orlix::shell::webview2 {
namespace {

std::vector<MenuEntry> entries_of(ICoreWebView2ContextMenuItemCollection* items, UINT32 count) {
    std::vector<MenuEntry> entries;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        MenuEntry entry;
        if (SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item) {
            COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
            // A kind that cannot be read counts as no separator, so the entry still gets its name.
            entry.separator = SUCCEEDED(item->get_Kind(&kind)) && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
            if (!entry.separator) entry.name = take_co_task_text(item.get(), &ICoreWebView2ContextMenuItem::get_Name);
        }
        // Added even when the item could not be read: a position here must equal the item's index
        // in the collection, since trim removes by it.
        entries.push_back(std::move(entry));
    }
    return entries;
}

HRESULT trim(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    HRESULT result = args->get_MenuItems(items.put());
    // A null collection with a success code also ends here, leaving the menu as it is.
    if (FAILED(result) || !items) return result;
    UINT32 count = 0;
    if (result = items->get_Count(&count); FAILED(result)) return result;
    const std::vector<MenuEntry> entries = entries_of(items.get(), count);
    const std::vector<std::size_t> kept = kept_menu_entries(entries);
    // Nothing left to offer: no menu at all rather than an empty one.
    if (kept.empty()) return args->put_Handled(TRUE);
    // From the end, so the positions before stay valid.
    std::size_t next_kept = kept.size();
    for (UINT32 i = count; i-- > 0;) {
        // Needs `kept` in ascending order, as it is walked backwards beside `i`. With count 5 and
        // kept {1, 3}: 4 is removed, 3 stays, 2 is removed, 1 stays, 0 is removed.
        if (next_kept > 0 && kept[next_kept - 1] == i) {
            --next_kept;
            continue;
        }
        items->RemoveValueAtIndex(i);
    }
    return S_OK;
}

}  // namespace

HRESULT turn_off_browser_features(const ComPtr<ICoreWebView2Settings>& settings, DebugBuild debug) {
    // These two belong to the base interface and need no query. The first failing setter ends the
    // function, with the earlier settings already applied.
    HRESULT result = settings->put_IsZoomControlEnabled(FALSE);
    if (SUCCEEDED(result)) result = settings->put_IsStatusBarEnabled(FALSE);
    if (FAILED(result)) return result;
    if (auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
        // Developer tools' keys are among them: a debug build keeps them.
        result = keys->put_AreBrowserAcceleratorKeysEnabled(debug == DebugBuild::Yes ? TRUE : FALSE);
        if (FAILED(result)) return result;
    }
    if (auto pinch = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
        if (result = pinch->put_IsPinchZoomEnabled(FALSE); FAILED(result)) return result;
    }
    if (auto swipe = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
        if (result = swipe->put_IsSwipeNavigationEnabled(FALSE); FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT trim_context_menus(const ComPtr<ICoreWebView2>& view) {
    const auto view11 = view.query<ICoreWebView2_11>(IID_ICoreWebView2_11);
    if (!view11) return S_OK;
    // Required by the call but not kept, so the handler is never unregistered here.
    EventRegistrationToken token{};
    return view11->add_ContextMenuRequested(ORLIX_CALLBACK(ICoreWebView2ContextMenuRequestedEventHandler,
                                                           [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                                                               return trim(args);
                                                           }).get(),
                                            &token);
}

}  // namespace orlix::shell::webview2
