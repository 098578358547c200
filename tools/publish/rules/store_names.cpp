/*
 * Checks a store name component by component and words the refusal for a name that fails.
 */
#include "tools/publish/rules/store_names.hpp"

namespace orlix::publish {

bool is_store_name(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A leading slash, a trailing one and "a//b" each give an empty part, so absolute names
        // and folder names are refused here too.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string outside_store_text(std::string_view name) {
    return "The name \"" + std::string(name) +
           "\" leaves the store's tree (an empty, \".\" or \"..\" component, or a backslash).";
}

}  // namespace orlix::publish
