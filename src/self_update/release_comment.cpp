/*
 * Writes and checks the tab-separated comment that ties a signature to one version and platform.
 * Checking splits the comment into views, looks for a version field, and then requires exactly one
 * version and one platform field with matching values. The views point into the caller's text and
 * are not used after the check returns.
 */
#include "self_update/release_comment.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace orlix::self_update {
namespace {

constexpr std::string_view version_field = "version:";
constexpr std::string_view platform_field = "platform:";

// Empty fields are kept: "a\t\tb" gives "a", "" and "b", and an empty comment gives one empty
// field.
std::vector<std::string_view> fields_of(std::string_view comment) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = comment.find('\t');
        fields.push_back(comment.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        comment.remove_prefix(tab + 1);
    }
}

// The value of the one field named so; none when it is missing or repeated.
std::optional<std::string_view> single_field(const std::vector<std::string_view>& fields, std::string_view name) {
    std::optional<std::string_view> value;
    for (const auto field : fields) {
        if (!field.starts_with(name)) continue;
        if (value) return std::nullopt;
        value = field.substr(name.size());
    }
    return value;
}

}  // namespace

std::string release_comment(std::string_view version, std::string_view platform_key) {
    return std::string(version_field) + std::string(version) + "\t" + std::string(platform_field) + std::string(platform_key);
}

Status check_release_comment(std::string_view trusted_comment, std::string_view version,
                             std::span<const std::string_view> platform_keys) {
    const auto fields = fields_of(trusted_comment);
    // Tested apart from single_field, which answers none for both a missing and a repeated field.
    // A comment with two version fields must fail below, not pass as if it had none.
    const bool names_a_version = std::any_of(fields.begin(), fields.end(), [](auto f) { return f.starts_with(version_field); });
    if (!names_a_version) return Ok{};
    const auto signed_version = single_field(fields, version_field);
    const auto signed_platform = single_field(fields, platform_field);
    if (!signed_version || !signed_platform || *signed_version != version ||
        std::find(platform_keys.begin(), platform_keys.end(), *signed_platform) == platform_keys.end()) {
        return fail(signed_for_another_version_text);
    }
    return Ok{};
}

}  // namespace orlix::self_update
