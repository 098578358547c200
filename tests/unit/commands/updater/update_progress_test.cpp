// The update_progress payloads byte for byte, as the page and outside tests read them.

#include "commands/updater/update_progress.hpp"

#include <gtest/gtest.h>

namespace orlix::updater {
namespace {

// Compares the final text rather than the JSON value, so member order and spacing are tested too.
std::string text_of(const UpdateProgress& progress) { return to_compact_json(to_json(progress)); }

TEST(UpdateProgress, PayloadsAreCompactWithMembersInOrder) {
    EXPECT_EQ(text_of(metadata_progress()),
              R"({"phase":"downloading","progress":0,"total":0,"message":"Fetching update metadata…"})");
    EXPECT_EQ(text_of({"downloading", 16384, 0, downloading_message("1.0.0")}),
              R"({"phase":"downloading","progress":16384,"total":0,"message":"Downloading v1.0.0…"})");
    // The raw string needs the delimiter x because the message ends in )" and that would close a
    // plain one early.
    EXPECT_EQ(text_of(extracting_progress(3, 4)),
              R"x({"phase":"extracting","progress":3,"total":4,"message":"Extracting files… (3/4)"})x");
    EXPECT_EQ(text_of(done_progress("1.2.0")), R"({"phase":"done","progress":0,"total":0,"message":"v1.2.0 ready"})");
}

TEST(UpdateProgress, EllipsisIsOneCharacter) {
    // The three bytes are the UTF-8 form of U+2026, not three full stops.
    EXPECT_EQ(downloading_message("1"), "Downloading v1\xE2\x80\xA6");
}

TEST(UpdateProgress, CountsBeyond32Bits) {
    // Both counts exceed 4,294,967,295; cut to 32 bits, 5000000000 would print as 705032704.
    EXPECT_EQ(text_of({"downloading", 5000000000ull, 6000000000ull, "m"}),
              R"({"phase":"downloading","progress":5000000000,"total":6000000000,"message":"m"})");
}

}  // namespace
}  // namespace orlix::updater
