// SHA-256 rates over one file read into memory, so that only the digest is
// timed: the launcher's (orlix::Sha256, the system's library) and the
// portable C one it used before (libsodium's crypto_hash_sha256).
//
//   sha256_rate_bench FILE [ROUNDS]
//
// Prints "<name> <MiB/s> <hex digest>" per implementation, the best of ROUNDS
// (default 3), fed in 64 KiB pieces as a download hands them over.

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/sha256.hpp"

namespace {

constexpr std::size_t piece = 64 << 10;

std::vector<std::uint8_t> read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double best_rate(const std::vector<std::uint8_t>& data, int rounds, const std::function<std::string()>& digest,
                 std::string& hex) {
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto started = std::chrono::steady_clock::now();
        hex = digest();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        best = std::max(best, static_cast<double>(data.size()) / (1 << 20) / took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sha256_rate_bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    const auto data = read_all(argv[1]);
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    const auto ours = [&] {
        orlix::Sha256 hash;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            hash.update(std::span<const std::uint8_t>(data.data() + at, std::min(piece, data.size() - at)));
        }
        return orlix::to_hex(hash.finish());
    };
    const auto portable = [&] {
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            crypto_hash_sha256_update(&state, data.data() + at, std::min(piece, data.size() - at));
        }
        std::array<std::uint8_t, 32> digest{};
        crypto_hash_sha256_final(&state, digest.data());
        return orlix::to_hex(digest);
    };

    std::string hex;
    const double new_rate = best_rate(data, rounds, ours, hex);
    std::printf("system-library %.0f %s\n", new_rate, hex.c_str());
    const double old_rate = best_rate(data, rounds, portable, hex);
    std::printf("portable-c %.0f %s\n", old_rate, hex.c_str());
    return 0;
}
