// The download's digest on its own thread: the same digest as the plain one
// however the bytes come, across blocks and past the ring's whole size, and
// no hang when a download stops halfway.

#include "commands/updater/background_digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlix::updater {
namespace {

std::string plain_digest(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return to_hex(hash.finish());
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(BackgroundDigest, MatchesThePlainDigestInAnyPieces) {
    std::string large(5u << 20, '\0');  // more than the ring holds at once
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4099);
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 1}, {"abc", 1}, {large, 1 << 20}, {large, 16 * 1024}, {large, 262143}, {large, 262145},
    };
    for (const auto& [data, piece] : cases) {
        BackgroundDigest digest;
        std::string_view rest = data;
        while (!rest.empty()) {
            const std::size_t n = std::min(piece, rest.size());
            digest.update(bytes_of(rest.substr(0, n)));
            rest.remove_prefix(n);
        }
        EXPECT_EQ(digest.finish(), plain_digest(data)) << data.size() << " bytes in pieces of " << piece;
    }
    BackgroundDigest empty;
    EXPECT_EQ(empty.finish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(BackgroundDigest, ADownloadThatStopsHalfwayEndsItsThread) {
    const std::string block(3u << 20, 'x');
    for (int i = 0; i < 3; ++i) {
        BackgroundDigest digest;
        digest.update(bytes_of(block));
    }
    SUCCEED() << "three digests abandoned without finish";
}

}  // namespace
}  // namespace orlix::updater
