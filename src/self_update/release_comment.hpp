#pragma once
// The release a package's signature is for. The release tool signs the trusted
// comment "version:<version>\tplatform:<platform key>" with the package, so a
// host that pairs a genuine old package with a manifest announcing a higher
// version (a downgrade) is caught: the manifest is not signed, the comment is.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix::self_update {

inline constexpr const char* signed_for_another_version_text = "the update package's signature is for another version";

// The trusted comment the release tool writes.
std::string release_comment(std::string_view version, std::string_view platform_key);

// Checks a verified trusted comment against the release the launcher chose. A
// comment with a `version:` field (fields are separated by tabs) must name
// exactly `version` and, in its one `platform:` field, one of `platform_keys`
// (the key the package was chosen by, or any key of this launcher for a
// manifest's single top-level package); each byte-equal. A comment without a
// `version:` field passes: packages signed with plain `minisign -S` are not
// protected, and keep working. Fails with signed_for_another_version_text.
Status check_release_comment(std::string_view trusted_comment, std::string_view version,
                             std::span<const std::string_view> platform_keys);

}  // namespace orlix::self_update
