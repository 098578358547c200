#include "commands/updater/catalogue_fetch.hpp"

#include "net/client_options.hpp"
#include "net/http_client.hpp"

namespace orlix::updater {

Result<VersionHistory> fetch_version_history(const Settings& settings) {
    net::Request request;
    request.url = settings.content_url + "/version-history.json";
    auto response = net::fetch(request, net::client_options(settings));
    if (!response.ok()) return fail(response.error().text);
    return parse_version_history(response.value().body);
}

}  // namespace orlix::updater
