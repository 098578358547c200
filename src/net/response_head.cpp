/*
 * Builds a ResponseHead from raw header lines and answers questions about it. on_header passes the
 * lines in one by one: a status line empties the head and the lines after it fill it, so it
 * describes the latest reply alone. The other functions read that head and match names exactly,
 * relying on their being stored in lower case.
 */
#include "net/response_head.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/handle.hpp"

namespace orlix::net {
namespace {

using UrlHandle = Handle<CURLU, &curl_url_cleanup>;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

HeaderLine read_header_line(std::string_view line, ResponseHead& head) {
    if (line.rfind("HTTP/", 0) == 0) {
        // Without this reset, a Location or Content-Length from an interim reply or an earlier hop
        // would count for the new one.
        head = ResponseHead{};
        const auto space = line.find(' ');
        // The three characters after the first space: "HTTP/1.1 404 Not Found" gives 404. Without
        // a space the status stays 0.
        if (space != std::string_view::npos) head.status = std::atol(std::string(line.substr(space + 1, 3)).c_str());
        return HeaderLine::Status;
    }
    if (line == "\r\n" || line == "\n") return HeaderLine::End;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return HeaderLine::Other;
    // Split at the first colon, so a URL value keeps its own. Repeated names stay separate
    // entries, in order of arrival.
    head.headers.emplace_back(lower(std::string(line.substr(0, colon))), trim(line.substr(colon + 1)));
    return HeaderLine::Header;
}

bool has_header(const ResponseHead& head, std::string_view name) {
    return std::any_of(head.headers.begin(), head.headers.end(), [name](const auto& header) { return header.first == name; });
}

std::optional<std::uint64_t> exact_content_length(const ResponseHead& head) {
    std::optional<std::uint64_t> length;
    for (const auto& [name, value] : head.headers) {
        if (name == "transfer-encoding") return std::nullopt;
        if (name != "content-length") continue;
        // Nineteen digits always fit 64 bits, so std::stoull cannot throw for overflow.
        if (value.empty() || value.size() > 19 || !std::all_of(value.begin(), value.end(), ::isdigit)) return std::nullopt;
        const std::uint64_t parsed = std::stoull(value);
        // Repeats must agree: 5 and 5 give 5, 5 and 6 give none.
        if (length && *length != parsed) return std::nullopt;
        length = parsed;
    }
    return length;
}

std::optional<std::string> resolved_location(const std::string& url, const ResponseHead& head) {
    const auto location = std::find_if(head.headers.begin(), head.headers.end(),
                                       [](const auto& header) { return header.first == "location"; });
    if (location == head.headers.end()) return std::nullopt;
    UrlHandle resolved(curl_url());
    if (!resolved || curl_url_set(resolved.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(resolved.get(), CURLUPART_URL, location->second.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        return std::nullopt;
    }
    char* text = nullptr;
    if (curl_url_get(resolved.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string next(text);
    curl_free(text);
    return next;
}

}  // namespace orlix::net
