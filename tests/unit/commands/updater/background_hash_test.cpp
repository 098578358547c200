// The delta road's hashing beside its writing: whatever the pieces, the
// digest is that of the bytes in order.

#include "commands/updater/background_hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlix::updater {
namespace {

std::string bytes_of(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

TEST(BackgroundHash, DigestOfTheBytesInOrderWhateverThePieces) {
    struct Case {
        std::size_t size;
        std::size_t piece;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{8192, 8192}, Case{256 << 10, 256 << 10}, Case{(256 << 10) + 1, 8192},
                         Case{512 << 10, 512 << 10}, Case{(512 << 10) + 1, 8192},
                         Case{3 << 20, 3 << 20}, Case{5'000'001, 65'537}, Case{100'000, 1}}) {
        const std::string bytes = bytes_of(c.size);
        Sha256 direct;
        direct.update(bytes);
        BackgroundHash background;
        for (std::size_t at = 0; at < bytes.size(); at += c.piece) {
            background.update(
                {reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, std::min(c.piece, bytes.size() - at)});
        }
        EXPECT_EQ(background.finish(), direct.finish()) << c.size << " bytes in pieces of " << c.piece;
    }
}

}  // namespace
}  // namespace orlix::updater
