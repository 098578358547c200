#pragma once
// Semantic versions as update manifests spell them (major.minor.patch with
// optional pre-release and build parts) and their precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orlix::self_update {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty: a release
    std::vector<std::string> build;        // dot-separated identifiers; empty: none
};

// Parses strict semantic-version text: numbers without leading zeros, identifiers
// of [0-9A-Za-z-], no empty identifier, no surrounding white space.
// Fails with "invalid semantic version: <text>".
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: major, minor and patch numerically; a pre-release ranks below its
// release; pre-release identifiers field by field (numeric ones numerically,
// others byte-wise, numeric below alphanumeric, fewer fields below more); then
// the build part by the same field rule, none ranking below any.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace orlix::self_update
