// The delta archive's index: what the launcher accepts, what it refuses and
// with which words, and the bytes the studio's tool writes.

#include <gtest/gtest.h>

#include "delta/delta_index.hpp"

namespace orlix::delta {
namespace {

// Takes the index both ways: sample() is written as text, compared byte for byte and parsed back,
// while hand-written JSON goes to the parser alone. The accepted text shows which members may be
// added freely, and the refused texts each break one rule of an otherwise valid index. Both
// digests are shared by the tests and have the form the parser demands, 64 lower-case hex digits.
const std::string digest_a(64, 'a');
// 63 zeros and an "f" make 64 digits, and differ from digest_a, so a mix-up of two digests would
// show.
const std::string digest_b = std::string(63, '0') + "f";

// Covers both kinds of file: a delta has a basis and a result, a whole file has nullopt for its
// basis. The two sizes of the first file differ by one, so exchanging basis and result would be
// noticed.
DeltaIndex sample() {
    DeltaIndex index;
    index.from = "1.0.0";
    index.to = "1.1.0";
    index.files.push_back({"data/paks/world.pak", FileKind::Delta, "d/0", FileDigest{130000000, digest_a},
                           FileDigest{130000001, digest_b}});
    index.files.push_back({"data/new_notes.txt", FileKind::Whole, "w/1", std::nullopt, FileDigest{900, digest_b}});
    // A result of zero bytes is valid and must survive the round trip.
    index.files.push_back({"manifest.txt", FileKind::Whole, "w/2", std::nullopt, FileDigest{0, digest_a}});
    return index;
}

TEST(DeltaIndex, WrittenTextIsFixedAndReadsBack) {
    const std::string text = delta_index_text(sample());
    // The order of the members and the absence of white space are part of what is checked. The
    // kind of a file decides whether its entry is written under "delta" or "whole", and a file
    // without a basis gets no "basis" member, not a null.
    EXPECT_EQ(text,
              "{\"format\":1,\"from\":\"1.0.0\",\"to\":\"1.1.0\",\"codec\":\"librsync\",\"files\":["
              "{\"path\":\"data/paks/world.pak\",\"delta\":\"d/0\",\"basis\":{\"size\":130000000,\"sha256\":\"" +
                  digest_a + "\"},\"result\":{\"size\":130000001,\"sha256\":\"" + digest_b +
                  "\"}},"
                  "{\"path\":\"data/new_notes.txt\",\"whole\":\"w/1\",\"result\":{\"size\":900,\"sha256\":\"" +
                  digest_b +
                  "\"}},"
                  "{\"path\":\"manifest.txt\",\"whole\":\"w/2\",\"result\":{\"size\":0,\"sha256\":\"" + digest_a +
                  "\"}}]}");
    auto parsed = parse_delta_index(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // Comparing the whole structure also covers the order of the files and the missing basis of
    // the whole ones.
    EXPECT_EQ(*parsed, sample());
}

TEST(DeltaIndex, UnknownMembersAreIgnored) {
    // Extra members stand at three levels: "note" in the index itself, "mode" in a file and "more"
    // in its result. The nested value of "note" has to be skipped as a whole.
    auto parsed = parse_delta_index(
        "{\"format\":1,\"from\":\"1\",\"to\":\"2\",\"codec\":\"librsync\",\"note\":[1,{\"x\":2}],\"files\":["
        "{\"path\":\"a\",\"whole\":\"w/0\",\"mode\":\"x\",\"result\":{\"size\":1,\"sha256\":\"" +
        digest_a + "\",\"more\":true}}]}");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_EQ(parsed->files.size(), 1u);
    EXPECT_EQ(parsed->files[0].entry, "w/0");
}

TEST(DeltaIndex, DamagedIndexesAreRefusedWithWhatIsWrong) {
    const std::string good_result = "\"result\":{\"size\":1,\"sha256\":\"" + digest_a + "\"}";
    const std::string good_basis = "\"basis\":{\"size\":1,\"sha256\":\"" + digest_a + "\"}";
    // Wraps a list of files in a valid head, so that the failure can only come from the list. The
    // text "7" becomes "files":[7], a file that is no object.
    auto with_files = [](const std::string& files) {
        return "{\"format\":1,\"from\":\"1\",\"to\":\"2\",\"codec\":\"librsync\",\"files\":[" + files + "]}";
    };
    struct Case {
        std::string text;
        std::string what;
    };
    // A value of the wrong type counts as missing: the number 2 for "to" gives "it has no text
    // `to`". Of the two bad digests, one has the right length but upper-case letters, the other
    // lower-case digits but only three. The last row names "index.json" once and is still told
    // "named twice", because that name counts as taken from the start.
    const std::vector<Case> cases = {
        {"not json", "syntax error"},
        {"[]", "it is no object"},
        {"{\"from\":\"1\",\"to\":\"2\",\"codec\":\"librsync\",\"files\":[]}", "it has no format number"},
        {"{\"format\":2,\"from\":\"1\",\"to\":\"2\",\"codec\":\"librsync\",\"files\":[]}", "its format 2 is not 1"},
        {"{\"format\":1,\"from\":\"1\",\"to\":\"2\",\"codec\":\"xdelta\",\"files\":[]}",
         "its codec \"xdelta\" is not librsync"},
        {"{\"format\":1,\"to\":\"2\",\"codec\":\"librsync\",\"files\":[]}", "it has no text `from`"},
        {"{\"format\":1,\"from\":\"1\",\"to\":2,\"codec\":\"librsync\",\"files\":[]}", "it has no text `to`"},
        {"{\"format\":1,\"from\":\"1\",\"to\":\"2\",\"codec\":\"librsync\"}", "it has no list of files"},
        {with_files("7"), "a file is no object"},
        {with_files("{\"whole\":\"w/0\"," + good_result + "}"), "a file has no text `path`"},
        {with_files("{\"path\":\"\",\"whole\":\"w/0\"," + good_result + "}"), "a file has an empty path"},
        {with_files("{\"path\":\"a\"," + good_result + "}"), "the file \"a\" needs exactly one of `delta` and `whole`"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\",\"delta\":\"d/0\"," + good_basis + "," + good_result + "}"),
         "the file \"a\" needs exactly one of `delta` and `whole`"},
        {with_files("{\"path\":\"a\",\"whole\":\"\"," + good_result + "}"), "the file \"a\" names no entry"},
        {with_files("{\"path\":\"a\",\"delta\":\"d/0\"," + good_result + "}"), "the file \"a\" has no `basis`"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\"}"), "the file \"a\" has no `result`"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\",\"result\":{\"size\":-1,\"sha256\":\"" + digest_a + "\"}}"),
         "the file \"a\" has no size in `result`"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\",\"result\":{\"size\":1,\"sha256\":\"" + std::string(64, 'A') +
                    "\"}}"),
         "the file \"a\" has no SHA-256 of 64 lower-case hex digits in `result`"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\",\"result\":{\"size\":1,\"sha256\":\"abc\"}}"),
         "the file \"a\" has no SHA-256 of 64 lower-case hex digits in `result`"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\"," + good_result + "},{\"path\":\"a\",\"whole\":\"w/1\"," +
                    good_result + "}"),
         "the file \"a\" is listed twice"},
        {with_files("{\"path\":\"a\",\"whole\":\"w/0\"," + good_result + "},{\"path\":\"b\",\"whole\":\"w/0\"," +
                    good_result + "}"),
         "the entry \"w/0\" is named twice"},
        {with_files("{\"path\":\"a\",\"whole\":\"index.json\"," + good_result + "}"),
         "the entry \"index.json\" is named twice"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_delta_index(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        // rfind from position 0 can match only at the very start, so this checks the prefix
        // without searching the rest of the text.
        EXPECT_EQ(parsed.error().rfind("The delta archive's index is damaged: ", 0), 0u) << parsed.error();
        // A search is enough here, since a syntax error may bring more detail after the words
        // expected.
        EXPECT_NE(parsed.error().find(c.what), std::string::npos) << c.text << "\n  gave: " << parsed.error();
    }
}

}  // namespace
}  // namespace orlix::delta
