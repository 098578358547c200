#pragma once
// The public news API of the account service and the pictures it links to:
//   GET /api/news              JSON array of previews, newest first
//   GET /api/news/<slug>       one article with its `content`, or 404 {"error"}
//   GET /images/<slug>.svg     the article's picture

#include <httplib.h>

#include <string>

namespace orlix::devservices {

// `base_url` is the account service's own base URL, used in `image_url`.
void add_news_routes(httplib::Server& server, const std::string& base_url);

}  // namespace orlix::devservices
