// How the client reads a reply's head from libcurl's header lines.
#include "net/response_head.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace orlix::net {
namespace {

// Feeds header lines one at a time to read_header_line, which builds a single ResponseHead across
// the calls, so what earlier lines left behind matters. The two later tests fill the headers
// themselves, with names already in lower case, and check what exact_content_length and
// resolved_location read from them.
ResponseHead head_of(std::initializer_list<std::string_view> lines) {
    ResponseHead head;
    for (const auto line : lines) read_header_line(line, head);
    return head;
}

TEST(ResponseHead, LinesBuildTheLastReplysHead) {
    // The interim 100 reply comes first, so X-Interim must be gone at the end. The line without a
    // colon adds no header.
    const auto head = head_of({"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n", "HTTP/2 302 \r\n",
                               "Location:  /next \t\r\n", "no colon here\r\n", "Content-LENGTH:0\r\n", "\r\n"});
    EXPECT_EQ(head.status, 302);
    EXPECT_EQ(head.headers, (std::vector<std::pair<std::string, std::string>>{{"location", "/next"}, {"content-length", "0"}}))
        << "a new status line starts over; names in lower case, values trimmed";
    // One head takes all five lines: the last status line has no number and must put the 200 back
    // to 0.
    ResponseHead kinds;
    EXPECT_EQ(read_header_line("HTTP/1.0 200 OK\n", kinds), HeaderLine::Status);
    EXPECT_EQ(read_header_line("a: b\n", kinds), HeaderLine::Header);
    EXPECT_EQ(read_header_line("junk\n", kinds), HeaderLine::Other);
    EXPECT_EQ(read_header_line("\n", kinds), HeaderLine::End);
    EXPECT_EQ(read_header_line("HTTP/1.1\r\n", kinds), HeaderLine::Status);
    EXPECT_EQ(kinds.status, 0) << "a status line without a status";
}

TEST(ResponseHead, ExactContentLength) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::uint64_t> length;
    };
    // 9999999999999999999 still fits in 64 bits, while 18446744073709551616 is 2^64, one too many.
    // Equal repeats agree on a length; differing ones give none.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"content-length", "0"}}, 0},
        {{{"content-length", "9999999999999999999"}}, 9999999999999999999ull},
        {{{"content-length", "18446744073709551616"}}, std::nullopt},  // 20 digits
        {{{"content-length", "00000000000000000000005"}}, std::nullopt},
        {{{"content-length", "+5"}}, std::nullopt},
        {{{"content-length", "5 "}}, std::nullopt},
        {{{"content-length", ""}}, std::nullopt},
        {{{"content-length", "5"}, {"content-length", "5"}}, 5},
        {{{"content-length", "5"}, {"content-length", "6"}}, std::nullopt},
        {{{"content-length", "5"}, {"transfer-encoding", "chunked"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        ResponseHead head;
        head.headers = c.headers;
        // The label guards the case without headers, since front() on an empty vector is
        // undefined.
        EXPECT_EQ(exact_content_length(head), c.length) << (c.headers.empty() ? "" : c.headers.front().second);
    }
}

TEST(ResponseHead, LocationIsResolvedAgainstTheRequestedUrl) {
    struct Case {
        std::string location;
        std::optional<std::string> resolved;
    };
    // "other" replaces "file", the last path segment, and "//x.test/y" borrows just the scheme.
    const Case cases[] = {
        {"/b?c", "https://h.test/b?c"},
        {"other", "https://h.test/dir/other"},
        {"//x.test/y", "https://x.test/y"},
        {"http://x.test:8080/a b", "http://x.test:8080/a%20b"},
        {"http://[::1", std::nullopt},
    };
    for (const auto& c : cases) {
        ResponseHead head;
        head.headers = {{"location", c.location}};
        EXPECT_EQ(resolved_location("https://h.test/dir/file", head), c.resolved) << c.location;
    }
    EXPECT_EQ(resolved_location("https://h.test/", ResponseHead{}), std::nullopt) << "no Location";
}

}  // namespace
}  // namespace orlix::net
