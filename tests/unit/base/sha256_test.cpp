// SHA-256 against the published test vectors, fed whole and in uneven pieces.

#include "base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlix {
namespace {

// Finishing also resets the hash, so a second call on the same object would give the digest of an
// empty message.
std::string digest_hex(Sha256& hash) {
    const auto digest = hash.finish();
    return to_hex(digest);
}

struct Vector {
    std::string message;
    const char* digest;
};

// The third message is 56 bytes. With the end marker and the 8-byte length it needs 65 bytes, one
// more than a block, so its padding runs into a second block.
std::vector<Vector> known_answers() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, KnownAnswersWhole) {
    for (const auto& vector : known_answers()) {
        Sha256 hash;
        hash.update(vector.message);
        EXPECT_EQ(digest_hex(hash), vector.digest) << "message of " << vector.message.size() << " bytes";
    }
}

TEST(Sha256, KnownAnswersInPiecesThatCrossBlockEdges) {
    for (const auto& vector : known_answers()) {
        Sha256 hash;
        std::string_view rest = vector.message;
        // Piece lengths vary between 1 and 97 bytes, starting with 2, 5, 14, 41 and 25. The first
        // four end at byte 62, so the fifth crosses the block edge at 64. An empty message skips
        // the loop, which tests finishing without any update.
        for (std::size_t piece = 1; !rest.empty(); piece = piece * 3 + 1) {
            const std::size_t length = std::min(piece % 97 + 1, rest.size());
            hash.update(rest.substr(0, length));
            rest.remove_prefix(length);
        }
        EXPECT_EQ(digest_hex(hash), vector.digest) << "message of " << vector.message.size() << " bytes";
    }
}

TEST(Sha256, FinishStartsOver) {
    Sha256 hash;
    hash.update(std::string_view("something else"));
    (void)hash.finish();
    hash.update(std::string_view("abc"));
    EXPECT_EQ(digest_hex(hash), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, HexIsLowerCaseTwoDigitsPerByte) {
    // 0x00 and 0x0f would lose a digit if leading zeros were not written.
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fa0ff");
    EXPECT_EQ(to_hex({}), "");
}

}  // namespace
}  // namespace orlix
