#include "app/modules/link_rules.hpp"

#include <gtest/gtest.h>

namespace orlix::modules {
namespace {

struct LinkCase {
    const char* target;
    bool open_pattern;  // the link module's `open`
    bool open_url;      // the opener's `open_url`
};

class LinkTargets : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTargets, AreAcceptedOnlyForTheFourSchemes) {
    const auto& c = GetParam();
    EXPECT_EQ(matches_open_pattern(c.target), c.open_pattern) << c.target;
    EXPECT_EQ(is_openable_url(c.target), c.open_url) << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkTargets,
    ::testing::Values(LinkCase{"https://orlix.example/news", true, true},
                      LinkCase{"http://a.b", true, true},
                      LinkCase{"mailto:someone@example.com", true, true},
                      LinkCase{"tel:0123456", true, true},
                      LinkCase{"https://ab", true, true},
                      // a word character and one more character are needed
                      LinkCase{"https://a", false, true},
                      LinkCase{"https://", false, false},
                      LinkCase{"https:///etc/passwd", false, true},
                      LinkCase{"https://-x", false, true},
                      LinkCase{"mailto:", false, false},
                      LinkCase{"tel:+49123", false, true},
                      LinkCase{"https://a\nb", false, true},
                      // letters of other scripts are word characters, punctuation is not
                      LinkCase{"https://\xC3\xBC" "ber.example", true, true},
                      LinkCase{"https://\xE2\x80\x94x", false, true},
                      // other schemes, and case matters as the pattern writes it
                      LinkCase{"file:///etc/passwd", false, false},
                      LinkCase{"javascript:alert(1)", false, false},
                      LinkCase{"ftp://host/file", false, false},
                      LinkCase{"HTTPS://orlix.example", false, false},
                      LinkCase{"/relative/path", false, false},
                      LinkCase{"", false, false}));

}  // namespace
}  // namespace orlix::modules
