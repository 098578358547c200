// Deltas made and applied by the codec, in memory: every kind of change a
// game's files go through, and deltas that are damaged, cut short, or made
// for another basis.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "delta/delta_make.hpp"
#include "delta/delta_patch.hpp"

namespace orlix::delta {
namespace {

// Makes a delta from a basis and a result held as strings, feeds it to DeltaPatch piece by piece
// and compares what comes out with the result. Small adapters turn the strings into the callbacks
// the codec reads from and writes to; they hold references, so each string must outlive its
// callback. A patch goes through start, feed and finish in that order, and a failure in one step
// ends it. The bytes are pseudo-random from fixed seeds, so a failing run can be repeated exactly.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// The position sits behind a shared_ptr, so copies of the returned callable go on reading from one
// place. With 10 bytes and a buffer of 4, the calls return 4, 4, 2 and then 0.
ReadNext reader_of(const std::string& bytes) {
    auto position = std::make_shared<std::size_t>(0);
    return [&bytes, position](std::span<std::uint8_t> into) -> Result<std::size_t> {
        const std::size_t count = std::min(into.size(), bytes.size() - *position);
        std::copy_n(bytes.data() + *position, count, reinterpret_cast<char*>(into.data()));
        *position += count;
        return count;
    };
}

ByteSink appender(std::string& out) {
    return [&out](std::span<const std::uint8_t> bytes) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return Status();
    };
}

std::string make(const std::string& basis, const std::string& result, std::size_t block_length = 0) {
    std::string delta;
    auto made = make_delta({basis.size(), reader_of(basis), reader_of(result)}, block_length, appender(delta));
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string. The caller still gets whatever was written up to a failure.
    EXPECT_TRUE(made.ok()) << made.error();
    return delta;
}

Basis basis_of(const std::string& bytes, int* reads = nullptr) {
    return {bytes.size(), [&bytes, reads](std::uint64_t offset, std::span<std::uint8_t> into) -> Status {
                if (reads) ++*reads;
                // The offset is tested first so that the subtraction cannot wrap around. Of 100
                // bytes, offset 90 with 20 wanted fails, as only 10 are left, while offset 100
                // with none wanted passes.
                if (offset > bytes.size() || into.size() > bytes.size() - offset) return fail("read past the end");
                std::copy_n(bytes.data() + offset, into.size(), reinterpret_cast<char*>(into.data()));
                return Ok{};
            }};
}

// The delta in pieces of `piece` bytes, as a ZIP entry arrives.
Result<std::string> patched(const std::string& basis_bytes, const std::string& delta, std::size_t piece = 8192) {
    const Basis basis = basis_of(basis_bytes);
    // Declared before patch, as basis is, so that both are destroyed after it; the sink appends
    // here by reference.
    std::string result;
    auto patch = DeltaPatch::start(basis, appender(result));
    if (!patch) return patch.failure();
    // 20,000 bytes in pieces of 8192 go in as 8192, 8192 and 3616. An empty delta is never fed, so
    // its failure has to come from finish.
    for (std::size_t at = 0; at < delta.size(); at += piece) {
        const std::size_t count = std::min(piece, delta.size() - at);
        auto fed = patch->feed({reinterpret_cast<const std::uint8_t*>(delta.data() + at), count});
        if (!fed) return fed.failure();
    }
    if (auto finished = patch->finish(); !finished) return finished.failure();
    return result;
}

TEST(DeltaCodec, EveryKindOfChangeComesBackByteForByte) {
    const std::string pack = noise(3 << 20, 1);
    std::string replaced = pack;
    // Each place has room for 3000 bytes, the last one ending 2000 before the end, so the length
    // stays 3 MiB and nothing shifts.
    for (std::size_t at : {std::size_t{1000}, std::size_t{1} << 20, (std::size_t{3} << 20) - 5000}) {
        const std::string fresh = noise(3000, static_cast<unsigned>(at));
        replaced.replace(at, fresh.size(), fresh);
    }
    struct Case {
        const char* label;
        std::string basis;
        std::string result;
    };
    // These cases judge only the bytes that come back. A delta that carried the whole result as
    // data would pass too; the size is judged in other tests.
    const std::vector<Case> cases = {
        {"unchanged", pack, pack},
        {"bytes replaced in place", pack, replaced},
        {"bytes inserted (the rest shifted)", pack, pack.substr(0, 777'777) + noise(200'000, 2) + pack.substr(777'777)},
        {"bytes removed", pack, pack.substr(0, 100'000) + pack.substr(900'000)},
        {"file grown at its end", pack, pack + noise(50'000, 3)},
        {"file truncated", pack, pack.substr(0, 1'234'567)},
        {"zero-length result", pack, ""},
        {"zero-length basis", "", noise(10'000, 4)},
        {"both zero-length", "", ""},
        {"all new bytes", noise(4096, 5), noise(100'000, 6)},
        {"one byte", "a", "b"},
    };
    for (const Case& c : cases) {
        const std::string delta = make(c.basis, c.result);
        for (std::size_t piece : {std::size_t{1}, std::size_t{8192}, std::size_t{1} << 20}) {
            // Single bytes split every longer field across calls to feed, but need one call per
            // byte, so big deltas such as the one with 200,000 inserted bytes skip them.
            if (piece == 1 && delta.size() > 100'000) continue;
            auto applied = patched(c.basis, delta, piece);
            ASSERT_TRUE(applied.ok()) << c.label << " in pieces of " << piece << ": " << applied.error();
            // Comparing inside EXPECT_TRUE keeps megabytes of noise out of a failure message.
            EXPECT_TRUE(*applied == c.result) << c.label << " in pieces of " << piece;
        }
    }
}

TEST(DeltaCodec, SmallChangesToABigFileMakeASmallDelta) {
    const std::string pack = noise(8 << 20, 7);
    std::string changed = pack;
    // The replacement comes first, while 5,000,000 is still an offset into pack; the insertion
    // then moves it to 5,001,000.
    changed.replace(5'000'000, 300, noise(300, 8));
    changed.insert(2'000'000, noise(1000, 9));
    const std::string delta = make(pack, changed);
    EXPECT_LT(delta.size(), 64u << 10) << "a few KiB changed in 8 MiB";
    auto applied = patched(pack, delta);
    ASSERT_TRUE(applied.ok()) << applied.error();
    EXPECT_TRUE(*applied == changed);
}

TEST(DeltaCodec, ChosenBlockLengthStillRoundTrips) {
    const std::string pack = noise(1 << 20, 10);
    // Everything after the insertion moves by 8 bytes, which is no multiple of the block lengths
    // below, so those blocks no longer start at block boundaries.
    const std::string changed = pack.substr(0, 4000) + "inserted" + pack.substr(4000);
    for (std::size_t block : {std::size_t{256}, std::size_t{2048}, std::size_t{65536}}) {
        auto applied = patched(pack, make(pack, changed, block));
        ASSERT_TRUE(applied.ok()) << block << ": " << applied.error();
        EXPECT_TRUE(*applied == changed) << block;
    }
}

TEST(DeltaCodec, TheBasisIsReadWhereTheDeltaCopiesFrom) {
    const std::string pack = noise(2 << 20, 11);
    const std::string changed = pack.substr(1 << 20) + pack.substr(0, 1 << 20);  // halves swapped
    const std::string delta = make(pack, changed);
    int reads = 0;
    const Basis basis = basis_of(pack, &reads);
    std::string result;
    auto patch = DeltaPatch::start(basis, appender(result));
    ASSERT_TRUE(patch.ok());
    ASSERT_TRUE(patch->feed({reinterpret_cast<const std::uint8_t*>(delta.data()), delta.size()}).ok());
    ASSERT_TRUE(patch->finish().ok());
    EXPECT_TRUE(result == changed);
    // The count shows that the patch fetched data through the basis callback.
    EXPECT_GT(reads, 0);
    EXPECT_LT(delta.size(), 64u << 10) << "moved blocks are copies, not data";
}

TEST(DeltaCodec, DamagedDeltasFail) {
    const std::string pack = noise(1 << 20, 12);
    const std::string changed = pack.substr(0, 300'000) + noise(5000, 13) + pack.substr(300'000);
    const std::string delta = make(pack, changed);
    std::string bad_magic = delta;
    // XOR with a non-zero value changes the byte whatever it was.
    bad_magic[0] ^= 0x55;
    struct Case {
        const char* label;
        std::string basis;
        std::string delta;
        const char* text;  // nullptr: any failure
    };
    // With the basis cut to 200,000 bytes, the copies of later content point past its end. The
    // text expected is the codec's own, not the "read past the end" of basis_of.
    const std::vector<Case> cases = {
        {"not a delta at all", pack, "this is no delta", delta_damaged_text},
        {"its magic number changed", pack, bad_magic, delta_damaged_text},
        {"cut in half", pack, delta.substr(0, delta.size() / 2), "the delta: unexpected end of input"},
        {"its last byte missing", pack, delta.substr(0, delta.size() - 1), "the delta: unexpected end of input"},
        {"empty", pack, "", "the delta: unexpected end of input"},
        {"more after its end", pack, delta + "trailing", "the delta: data after the end"},
        {"copies past the end of a shorter basis", pack.substr(0, 200'000), delta, delta_damaged_text},
    };
    for (const Case& c : cases) {
        auto applied = patched(c.basis, c.delta);
        ASSERT_FALSE(applied.ok()) << c.label;
        if (c.text) {
            EXPECT_EQ(applied.error(), c.text) << c.label;
        }
    }
}

TEST(DeltaCodec, FailuresOfTheBasisAndTheSinkEndThePatch) {
    const std::string pack = noise(1 << 20, 14);
    const std::string delta = make(pack, pack);
    {
        // The size given is the true one, so a copy is within range and it is the read that fails.
        const Basis broken{pack.size(), [](std::uint64_t, std::span<std::uint8_t>) -> Status {
                               return fail("Input/output error (os error 5)");
                           }};
        std::string result;
        auto patch = DeltaPatch::start(broken, appender(result));
        ASSERT_TRUE(patch.ok());
        Status fed = patch->feed({reinterpret_cast<const std::uint8_t*>(delta.data()), delta.size()});
        // Either call may be the one to report the failure; finish runs only if feed succeeded.
        if (fed) fed = patch->finish();
        ASSERT_FALSE(fed.ok());
        // The callback's text must arrive unchanged, with nothing put before it.
        EXPECT_EQ(fed.error(), "Input/output error (os error 5)");
    }
    {
        // This basis can be read, which leaves the sink as the only source of failure.
        const Basis basis = basis_of(pack);
        auto patch = DeltaPatch::start(basis, [](std::span<const std::uint8_t>) -> Status {
            return fail("No space left on device (os error 28)");
        });
        ASSERT_TRUE(patch.ok());
        Status fed = patch->feed({reinterpret_cast<const std::uint8_t*>(delta.data()), delta.size()});
        if (fed) fed = patch->finish();
        ASSERT_FALSE(fed.ok());
        EXPECT_EQ(fed.error(), "No space left on device (os error 28)");
    }
}

}  // namespace
}  // namespace orlix::delta
