/*
 * Answers the web view's requests for the application's own scheme out of the embedded asset
 * table. A request is checked for its address, looked up by path and decompressed, and the bytes
 * go to one function that builds the WebKit response. Failures leave by that same function, as 404
 * or 500, so the page gets an answer either way. The table travels as the callback's user data, a
 * bare pointer.
 */
#include "shell/gtk/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <cstdlib>
#include <string>

#include "shell/gtk/gobject_handle.hpp"
#include "shell/navigation.hpp"

namespace orlix::shell::gtk {
namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body, std::string_view content_type) {
    const gsize length = body.size();
    // The GBytes takes over its buffer and frees it with g_free, so it needs a GLib copy rather
    // than the string's own storage. An empty body gives a null buffer with length 0, which GBytes
    // accepts.
    GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), length), length);
    GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream keeps its own reference to the bytes.
    g_bytes_unref(bytes);

    GObjectHandle<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    const std::string type(content_type);
    // The header map replaces every header, the content type's included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request) { respond(request, 404, "Not Found", "Not Found", "text/plain"); }

// A test switch: ORLIX_TEST_HOLD_PAGE=1 answers no request, so a test sees
// what the window shows before the page has drawn anything.
bool page_held() {
    // The environment is read on the first request only; later changes to the variable have no
    // effect.
    static const bool held = [] {
        const char* value = std::getenv("ORLIX_TEST_HOLD_PAGE");
        return value && std::string_view(value) == "1";
    }();
    return held;
}

void serve(WebKitURISchemeRequest* request, gpointer table) {
    if (page_held()) {
        g_object_ref(request);  // never finished, never freed: the process is a test's
        return;
    }
    const auto& assets = *static_cast<const AssetTable*>(table);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!uri || !path || !is_app_uri(uri)) {
        not_found(request);
        return;
    }
    const EmbeddedAsset* asset = assets.find(path);
    if (!asset) {
        not_found(request);
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        respond(request, 500, "Internal Server Error", bytes.error(), "text/plain");
        return;
    }
    respond(request, 200, "OK", std::move(*bytes), content_type_for(asset->path));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets) {
    const std::string scheme(app_scheme);
    // The cast only gets the table through a gpointer; serve turns it back into a const one. The
    // null at the end means WebKit frees nothing, so the table stays its owner's.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, const_cast<AssetTable*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orlix::shell::gtk
