// Paths from and to UTF-8 text, on the system the tests run on (Linux, and
// Windows under Wine).

#include "base/utf8_path.hpp"

#include <filesystem>
#include <type_traits>

#include <gtest/gtest.h>

namespace orlix {
namespace {

namespace fs = std::filesystem;

constexpr bool wide_paths = std::is_same_v<fs::path::value_type, wchar_t>;

class Utf8PathRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(Utf8PathRoundTrip, TheTextNamesThePathAndComesBack) {
    const std::string text = GetParam();
    const fs::path path = path_from_utf8(text);
    EXPECT_EQ(path_to_utf8(path), text);
    EXPECT_EQ(path_to_utf8_lossy(path), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8PathRoundTrip,
                         ::testing::Values("", "plain.txt", "data/sub/a.pak", "J\xc3\xb6rg \xf0\x9f\x8e\xae",
                                           "\xe4\xbe\x8b/\xef\xbf\xbd"  // a U+FFFD of its own stays one
                                           ));

// (Each branch compiles on both systems; only the system's own runs.)
TEST(Utf8Path, NonAsciiTextReachesTheSystemAsUtf16OnWindows) {
    const fs::path path = path_from_utf8("J\xc3\xb6rg \xf0\x9f\x8e\xae");
    if constexpr (wide_paths) {
        EXPECT_EQ(path.wstring(), L"J\u00f6rg \U0001F3AE");
    } else {
        EXPECT_EQ(path.string(), "J\xc3\xb6rg \xf0\x9f\x8e\xae");
    }
}

// A name with no UTF-8 text of its own: a lone surrogate in Windows' UTF-16;
// elsewhere bytes that are no UTF-8, which still are the name exactly.
TEST(Utf8Path, ANameWithoutTextIsExactOnlyWhereBytesAreTheName) {
    if constexpr (wide_paths) {
        const fs::path path(std::wstring{L'g', static_cast<wchar_t>(0xD800), L'x'});
        EXPECT_EQ(path_to_utf8(path), std::nullopt);
        EXPECT_EQ(path_to_utf8_lossy(path), "g\xef\xbf\xbdx");
    } else {
        const fs::path path(std::string("g\xff" "x"));
        EXPECT_EQ(path_to_utf8(path), "g\xff" "x");
        EXPECT_EQ(path_from_utf8(*path_to_utf8(path)), path);
        EXPECT_EQ(path_to_utf8_lossy(path), "g\xef\xbf\xbdx");
    }
}

TEST(Utf8Path, MalformedTextIsReplacedOnlyWhereTheSystemNeedsUtf16) {
    const fs::path path = path_from_utf8("a\xc3");
    EXPECT_EQ(path_to_utf8(path), wide_paths ? "a\xef\xbf\xbd" : "a\xc3");
}

}  // namespace
}  // namespace orlix
