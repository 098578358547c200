#pragma once
// Small helpers shared by the services' routes.

#include <httplib.h>

#include <optional>
#include <string>

#include "base/json.hpp"

namespace orlix::devservices {

void reply_json(httplib::Response& response, int status, const Json& body);

// The token of an "Authorization: Bearer <token>" header, verbatim.
std::optional<std::string> bearer_token(const httplib::Request& request);

}  // namespace orlix::devservices
