/*
 * Serves the sample articles as JSON and draws a picture for each on request. The list and
 * single-article routes build on the same preview, so their shared fields cannot drift apart. The
 * preview's image link leads back to the picture route here, which finds the article by the same
 * slug.
 */
#include "tools/devservices/news_service.hpp"

#include <algorithm>

#include "tools/devservices/http_replies.hpp"
#include "tools/devservices/news_articles.hpp"

namespace orlix::devservices {
namespace {

// Compares slugs exactly and returns null for an unknown one, which the routes turn into a 404.
// The pointer goes into the static list, so it stays valid.
const Article* find_article(const std::string& slug) {
    const auto& articles = sample_articles();
    auto found = std::ranges::find(articles, slug, &Article::slug);
    return found == articles.end() ? nullptr : &*found;
}

// Leaves out the article's content, which only the single-article route adds. The image path must
// match the picture route's pattern below.
Json preview(const Article& article, const std::string& base_url) {
    return {{"id", article.id},
            {"slug", article.slug},
            {"title", article.title},
            {"excerpt", article.excerpt},
            {"category", article.category},
            {"image_url", base_url + "/images/" + article.slug + ".svg"},
            {"published_at", article.published_at}};
}

// Any category not named here, such as "patch" or "content", gets the last colour.
std::string colour_of(const std::string& category) {
    if (category == "announcement") return "#e0a43c";
    if (category == "event") return "#a07fc8";
    if (category == "maintenance") return "#8a8f98";
    return "#5ec2b7";
}

// A picture per article: a gradient in the category's colour with waves, so the
// previews tell apart at a glance without shipping binary files.
std::string picture(const Article& article) {
    const std::string colour = colour_of(article.category);
    // Evaluated left to right as (id * 37) % 200, so a positive id gives 0 to 199: id 1 gives 37,
    // id 6 gives 222 % 200 = 22. For id 1 the circle sits at x = 700 - 37 = 663 and the wave
    // starts at y = 360 + 37 / 4 = 369. The same id gives the same picture each time.
    const int shift = article.id * 37 % 200;
    return "<svg xmlns='http://www.w3.org/2000/svg' width='960' height='540' viewBox='0 0 960 540'>"
           "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'>"
           "<stop offset='0' stop-color='" + colour + "'/><stop offset='1' stop-color='#10151c'/>"
           "</linearGradient></defs>"
           "<rect width='960' height='540' fill='url(#g)'/>"
           "<path d='M0 " + std::to_string(360 + shift / 4) + " Q240 " + std::to_string(280 + shift / 2) +
           " 480 360 T960 " + std::to_string(340 + shift / 5) +
           " V540 H0 Z' fill='#0b1016' fill-opacity='0.55'/>"
           "<circle cx='" + std::to_string(700 - shift) + "' cy='150' r='70' fill='#ffffff' fill-opacity='0.18'/>"
           "</svg>";
}

}  // namespace

void add_news_routes(httplib::Server& server, const std::string& base_url) {
    server.Get("/api/news", [base_url](const httplib::Request&, httplib::Response& response) {
        Json list = Json::array();
        for (const Article& article : sample_articles()) list.push_back(preview(article, base_url));
        reply_json(response, 200, list);
    });
    // The group takes exactly one path segment, so "/api/news" itself does not match and stays
    // with the list route.
    server.Get(R"(/api/news/([^/]+))", [base_url](const httplib::Request& request, httplib::Response& response) {
        const Article* article = find_article(request.matches[1]);
        if (!article) {
            reply_json(response, 404, {{"error", "Article not found."}});
            return;
        }
        Json body = preview(*article, base_url);
        body["content"] = article->content;
        reply_json(response, 200, body);
    });
    server.Get(R"(/images/([^/]+)\.svg)", [](const httplib::Request& request, httplib::Response& response) {
        const Article* article = find_article(request.matches[1]);
        if (!article) {
            response.status = 404;
            return;
        }
        // Lets clients keep a picture for an hour; a 404 returned above carries no such header.
        response.set_header("Cache-Control", "max-age=3600");
        response.set_content(picture(*article), "image/svg+xml");
    });
}

}  // namespace orlix::devservices
