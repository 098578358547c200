#pragma once
// Cross-origin access for the launcher's page, which is served from its own
// origin (orlix://localhost) and fetches the news directly. Only origins on the
// list get the headers; preflight requests are answered before routing.

#include <httplib.h>

#include <string>
#include <vector>

namespace orlix::devservices {

void allow_cross_origin(httplib::Server& server, std::vector<std::string> allowed_origins);

}  // namespace orlix::devservices
