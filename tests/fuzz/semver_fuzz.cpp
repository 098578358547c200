// libFuzzer target: version texts, NUL-separated, as semantic versions.
// Properties: a version that reads is in its one spelling (written back from
// its parts it is the same text), and precedence is a total order: reflexive,
// antisymmetric and transitive over the versions given.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "self_update/semver.hpp"

using namespace orlix;
using namespace orlix::self_update;
using orlix::fuzz::require;

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ".") + part;
    return text;
}

std::string written(const SemanticVersion& v) {
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre_release.empty()) text += "-" + joined(v.pre_release);
    if (!v.build.empty()) text += "+" + joined(v.build);
    return text;
}

std::strong_ordering reversed(std::strong_ordering order) { return 0 <=> order; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto texts = fuzz::split_input(data, size, 3);
    std::vector<SemanticVersion> versions;
    for (const auto text : texts) {
        auto version = parse_semantic_version(text);
        if (!version) {
            require(version.error() == "invalid semantic version: " + std::string(text), "a refusal names the text");
            continue;
        }
        require(written(*version) == text, "a version has one spelling");
        versions.push_back(std::move(*version));
    }
    for (const auto& a : versions) {
        require(compare_precedence(a, a) == 0, "a version ranks level with itself");
        for (const auto& b : versions) {
            const auto ab = compare_precedence(a, b);
            require(reversed(compare_precedence(b, a)) == ab, "precedence is antisymmetric");
            for (const auto& c : versions) {
                if (ab <= 0 && compare_precedence(b, c) <= 0) require(compare_precedence(a, c) <= 0, "precedence is transitive");
            }
        }
    }
    return 0;
}
