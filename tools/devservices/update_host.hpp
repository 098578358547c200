#pragma once
// The self-update host: GET /update.json and the packages it names, read from
// a directory. Without an update.json there it answers 204 (no update).

#include <httplib.h>

#include <filesystem>

namespace orlix::devservices {

// True when `directory` holds an update.json to publish.
bool publishes_update(const std::filesystem::path& directory);

void add_update_routes(httplib::Server& server, const std::filesystem::path& directory);

}  // namespace orlix::devservices
