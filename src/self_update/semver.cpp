/*
 * Parses strict version text into numbers and identifier lists, and puts two parsed versions in
 * order. Parsing cuts the build part off first, then the pre-release part, and requires three
 * numbers in what remains. Comparison goes through the same parts from most to least significant
 * and stops at the first difference. Identifiers are kept as text, so numeric ones may be longer
 * than 64 bits and are compared without conversion.
 */
#include "self_update/semver.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace orlix::self_update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// Empty parts are kept so that callers can refuse them: "1..2" gives "1", "" and "2", and empty
// text gives one empty part. That is how "1.0.0-" fails.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A number with no leading zero (except "0" itself) that fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!is_numeric(text)) return std::nullopt;
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports values above 64 bits as an error, so 18446744073709551616 is refused
    // instead of wrapping.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

enum class LeadingZeros { Refused, Allowed };

// Leading zeros matter only for all-digit identifiers: "01" is refused in a pre-release part but
// allowed in a build part, while "0" and "0a" pass in both.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, LeadingZeros leading_zeros) {
    std::vector<std::string> identifiers;
    for (const auto part : split(text, '.')) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
        const bool numeric_with_leading_zero = is_numeric(part) && part.size() > 1 && part.front() == '0';
        if (numeric_with_leading_zero && leading_zeros == LeadingZeros::Refused) return std::nullopt;
        identifiers.emplace_back(part);
    }
    return identifiers;
}

// Numeric text compared as numbers of any length: strip leading zeros, then
// the longer is larger, then byte-wise.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    // All zeros strip to empty text, so "0" and "00" compare equal here. For "007" and "10", the
    // stripped "7" is shorter than "10" and so ranks lower.
    const auto strip = [](std::string_view s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        if (const auto order = compare_numeric(a, b); order != 0) return order;
        return a.compare(b) <=> 0;  // "01" and "1" in a build part still differ
    }
    // Exactly one side is numeric here, and it ranks lower: "9" comes before "alpha".
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// When one list is the start of the other, the shorter ranks lower: "alpha" comes before
// "alpha.1".
std::strong_ordering compare_fields(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const auto order = compare_identifier(a[i], b[i]); order != 0) return order;
    }
    return a.size() <=> b.size();
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    const auto invalid = [&] { return fail("invalid semantic version: " + std::string(text)); };
    std::string_view rest = text;

    SemanticVersion version;
    // The build part must be removed before looking for a dash, since it may contain one itself.
    // In "1.0.0+a-b" the dash would otherwise be taken for the start of a pre-release.
    const auto plus = rest.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), LeadingZeros::Allowed);
        if (!build) return invalid();
        version.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
    // pre-release "a-b".
    const auto dash = rest.find('-');
    if (dash != std::string_view::npos) {
        auto pre_release = parse_identifiers(rest.substr(dash + 1), LeadingZeros::Refused);
        if (!pre_release) return invalid();
        version.pre_release = std::move(*pre_release);
        rest = rest.substr(0, dash);
    }
    const auto core = split(rest, '.');
    if (core.size() != 3) return invalid();
    const auto major = parse_number(core[0]);
    const auto minor = parse_number(core[1]);
    const auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) return invalid();
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (const auto order = a.major <=> b.major; order != 0) return order;
    if (const auto order = a.minor <=> b.minor; order != 0) return order;
    if (const auto order = a.patch <=> b.patch; order != 0) return order;

    const bool a_release = a.pre_release.empty();
    const bool b_release = b.pre_release.empty();
    // This case needs its own test, because compare_fields ranks an empty list lowest and would
    // put 1.0.0 below 1.0.0-rc.
    if (a_release != b_release) return a_release ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto order = compare_fields(a.pre_release, b.pre_release); order != 0) return order;

    // Here the empty list ranking lowest is the wanted result: 1.0.0 comes before 1.0.0+1, and a
    // differing build alone makes versions unequal.
    return compare_fields(a.build, b.build);
}

}  // namespace orlix::self_update
