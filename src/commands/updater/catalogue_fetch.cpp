#include "commands/updater/catalogue_fetch.hpp"

#include "net/client_options.hpp"
#include "net/http_client.hpp"

namespace orlix::updater {
namespace {

// A catalogue of thousands of steps is a few hundred KiB; a larger body is not read on.
constexpr std::size_t max_catalogue_bytes = 16u << 20;

}  // namespace

Result<VersionHistory> fetch_version_history(const Settings& settings) {
    net::Request request;
    request.url = settings.content_url + "/version-history.json";
    auto response = net::fetch(request, net::client_options(settings), max_catalogue_bytes);
    if (!response.ok()) return fail(response.error().text);
    return parse_version_history(response.value().body);
}

}  // namespace orlix::updater
