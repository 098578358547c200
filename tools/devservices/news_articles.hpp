#pragma once
// The sample news: a few articles in every category the launcher colours, plus
// one in a category it does not know.

#include <string>
#include <vector>

namespace orlix::devservices {

struct Article {
    int id;
    std::string slug;
    std::string title;
    std::string excerpt;
    std::string category;
    std::string published_at;
    std::string content;  // paragraphs separated by a blank line
};

const std::vector<Article>& sample_articles();

}  // namespace orlix::devservices
