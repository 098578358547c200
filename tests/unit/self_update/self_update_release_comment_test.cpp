// Which release a signed trusted comment lets through: the version and the
// platform key the launcher chose, byte for byte, when the comment names them.

#include "self_update/release_comment.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orlix::self_update {
namespace {

TEST(ReleaseComment, TheReleaseToolsCommentNamesVersionAndPlatform) {
    // The fields are separated by a tab and each is a name, a colon and a value. The table below
    // feeds comments of this form to the check, so writer and checker have to change together.
    EXPECT_EQ(release_comment("0.2.0", "windows-x86_64-nsis"), "version:0.2.0\tplatform:windows-x86_64-nsis");
}

TEST(ReleaseComment, Table) {
    constexpr std::array<std::string_view, 1> chosen{"linux-x86_64"};
    // Either key is enough: a comment naming windows-x86_64 passes although the nsis key comes
    // first.
    constexpr std::array<std::string_view, 2> any_windows_key{"windows-x86_64-nsis", "windows-x86_64"};
    struct Case {
        const char* name;
        std::string comment;
        std::string_view version;
        // A view only. It points at one of the two arrays above, which outlive the table.
        std::span<const std::string_view> keys;
        bool accepted;
    };
    // A comment with a version or platform field must carry exactly one of each, and both must
    // match, so a version alone is refused and a second platform is refused even when the first is
    // right. With neither field the comment passes whatever the version, as "release version
    // 0.1.0" does against 9.9.9: those words are not a field.
    const Case cases[] = {
        {"same_release", "version:0.2.0\tplatform:linux-x86_64", "0.2.0", chosen, true},
        {"older_package", "version:0.1.0\tplatform:linux-x86_64", "9.9.9", chosen, false},
        {"other_platform", "version:0.2.0\tplatform:windows-x86_64-nsis", "0.2.0", chosen, false},
        {"one_of_the_launchers_keys", "version:0.2.0\tplatform:windows-x86_64", "0.2.0", any_windows_key, true},
        {"fields_in_another_order", "platform:linux-x86_64\tversion:0.2.0", "0.2.0", chosen, true},
        {"more_fields", "timestamp:1\tversion:0.2.0\tplatform:linux-x86_64\tfile:x", "0.2.0", chosen, true},
        // Byte-equal: no trimming, no case folding, no build metadata ignored.
        {"build_metadata", "version:0.2.0+1\tplatform:linux-x86_64", "0.2.0", chosen, false},
        {"trailing_space", "version:0.2.0 \tplatform:linux-x86_64", "0.2.0", chosen, false},
        {"other_case", "version:0.2.0\tplatform:Linux-x86_64", "0.2.0", chosen, false},
        {"version_without_platform", "version:0.2.0", "0.2.0", chosen, false},
        {"repeated_version", "version:0.2.0\tversion:0.1.0\tplatform:linux-x86_64", "0.2.0", chosen, false},
        {"repeated_platform", "version:0.2.0\tplatform:linux-x86_64\tplatform:x", "0.2.0", chosen, false},
        {"empty_version", "version:\tplatform:linux-x86_64", "0.2.0", chosen, false},
        // Signed with plain minisign: nothing to check against.
        {"minisign_default", "timestamp:1767225600\tfile:Launcher-0.1.0\thashed", "9.9.9", chosen, true},
        {"empty_comment", "", "9.9.9", chosen, true},
        {"version_only_as_text", "release version 0.1.0", "9.9.9", chosen, true},
    };
    for (const auto& c : cases) {
        // The version and keys passed in are the launcher's choice, and the comment is held
        // against them. In older_package a comment for 0.1.0 is refused when 9.9.9 was chosen.
        const auto checked = check_release_comment(c.comment, c.version, c.keys);
        EXPECT_EQ(checked.ok(), c.accepted) << c.name;
        if (!checked.ok()) {
            // Refusals share one message, also when the platform or a repeated field is the cause,
            // so the row's name is needed to tell which rule was hit.
            EXPECT_EQ(checked.error(), "the update package's signature is for another version") << c.name;
        }
    }
}

}  // namespace
}  // namespace orlix::self_update
