#pragma once
// The reply's head as the client reads it from libcurl's header lines: the
// status, the headers by lower-case name, the exact body length and where a
// redirect leads. Pure logic: no network. Safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace orlix::net {

enum class HeaderLine {
    Status,  // "HTTP/…": a new reply starts (after an interim 1xx, another)
    End,     // the blank line after the headers
    Header,  // "name: value"
    Other,   // a line without a colon, passed over
};

// Reads one line as libcurl hands it over (with its line end). A status line
// resets `head` and takes the status from the three characters after the
// first space; a header line adds its name in lower case and its value
// without the white space around it.
HeaderLine read_header_line(std::string_view line, ResponseHead& head);

bool has_header(const ResponseHead& head, std::string_view name);

// The body's length when the head states it exactly: one or more
// Content-Length headers of at most 19 digits that agree, and no
// Transfer-Encoding.
std::optional<std::uint64_t> exact_content_length(const ResponseHead& head);

// The head's Location resolved against `url`, as libcurl resolves it; none
// without a Location or when either does not parse.
std::optional<std::string> resolved_location(const std::string& url, const ResponseHead& head);

}  // namespace orlix::net
