/*
 * Builds the web context in steps: a data manager on per-application directories, the context on
 * top of it, then the asset scheme, the extra certificates and the automation switch. A
 * certificate file that fails to load stops the build and its failure is returned in place of the
 * context.
 */
#include "shell/gtk/web_context.hpp"

#include <cstdlib>
#include <string>

#include "base/identity.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/navigation.hpp"

namespace orlix::shell::gtk {
namespace {

// The page's requests to the configured services accept the certificates in
// ORLIX_CA_FILE for those services' hosts only. WebKit compares the server's
// own certificate with these, so the file holds the services' certificate.
Status trust_local_services(WebKitWebContext* context, const Settings& settings) {
    if (settings.ca_file.empty()) return Ok{};
    GError* error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(settings.ca_file.c_str(), &error);
    // The error is tested rather than the list, because a file without certificates gives a null
    // list and no error. The loop then does nothing and the result is Ok.
    if (error) {
        GErrorHandle owned(error);
        return fail(settings.ca_file + ": " + owned->message);
    }
    const auto hosts = distinct_hosts({settings.account_url, settings.content_url, settings.update_url});
    // Each certificate is allowed for each host: two certificates and three distinct hosts make
    // six calls. Ports play no part, since the host list leaves them out.
    for (GList* item = certificates; item; item = item->next) {
        for (const auto& host : hosts) {
            webkit_web_context_allow_tls_certificate_for_host(context, G_TLS_CERTIFICATE(item->data), host.c_str());
        }
    }
    g_list_free_full(certificates, g_object_unref);
    return Ok{};
}

}  // namespace

Automation automation_from_environment() {
    const char* value = std::getenv("ORLIX_AUTOMATION");
    // Exactly "1" counts; "true" or an empty value leaves automation off.
    return value && std::string_view(value) == "1" ? Automation::On : Automation::Off;
}

Result<GObjectHandle<WebKitWebContext>> create_web_context(const AppConfig& config, const AssetTable& assets,
                                                           Automation automation) {
    const std::string identifier(identity::identifier);
    GCharHandle data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    GCharHandle cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
    // The context takes its own reference to the data manager, so the local handle may go at the
    // end of this function.
    GObjectHandle<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    GObjectHandle<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));

    register_asset_scheme(context.get(), assets);
    if (auto trusted = trust_local_services(context.get(), config.settings); !trusted) return trusted.failure();
    if (automation == Automation::On) webkit_web_context_set_automation_allowed(context.get(), TRUE);
    return context;
}

}  // namespace orlix::shell::gtk
