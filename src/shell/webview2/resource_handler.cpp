#include "shell/webview2/resource_handler.hpp"

#include <shlwapi.h>

#include "platform/windows/wide_text.hpp"
#include "shell/asset_response.hpp"
#include "shell/navigation.hpp"
#include "shell/webview2/co_task_text.hpp"
#include "shell/webview2/com_callback.hpp"

namespace orlix::shell::webview2 {
namespace {

// Answered synchronously: the assets are in memory and decompress in
// milliseconds, so no deferral is taken and the request never waits on
// another thread.
HRESULT answer(ICoreWebView2Environment* environment, const AssetTable& assets, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    HRESULT result = args->get_Request(request.put());
    if (FAILED(result)) return result;
    const std::string uri = take_co_task_text(request.get(), &ICoreWebView2WebResourceRequest::get_Uri);
    const AssetResponse response = respond_with_asset(assets, http_app_origin, uri);

    // The stream copies the bytes; the view reads it after this returns.
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
    if (!body) return E_OUTOFMEMORY;
    ComPtr<ICoreWebView2WebResourceResponse> reply;
    result = environment->CreateWebResourceResponse(body.get(), response.status,
                                                    platform::windows::to_wide(response.reason).c_str(),
                                                    platform::windows::to_wide(response_headers(response)).c_str(), reply.put());
    if (FAILED(result)) return result;
    return args->put_Response(reply.get());
}

// A request left without a response goes to the network, and orlix.localhost
// is the loopback address, where any local server could answer with a page of
// its own: a request the host could not answer gets an error instead.
HRESULT refuse(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceResponse> reply;
    const HRESULT result = environment->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error",
                                                                  L"Content-Type: text/plain", reply.put());
    if (FAILED(result)) return result;
    return args->put_Response(reply.get());
}

}  // namespace

HRESULT serve_assets(const ComPtr<ICoreWebView2>& view, const ComPtr<ICoreWebView2Environment>& environment,
                     const AssetTable& assets) {
    const std::wstring filter = platform::windows::to_wide(std::string(http_app_origin) + "/*");
    HRESULT result = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return result;
    EventRegistrationToken token{};
    return view->add_WebResourceRequested(
        ORLIX_CALLBACK(ICoreWebView2WebResourceRequestedEventHandler,
                       [environment, &assets](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                           if (SUCCEEDED(answer(environment.get(), assets, args))) return S_OK;
                           return refuse(environment.get(), args);
                       }).get(),
        &token);
}

}  // namespace orlix::shell::webview2
