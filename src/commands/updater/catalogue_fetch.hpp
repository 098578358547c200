#pragma once
// Fetching the catalogue from the content store.

#include "base/result.hpp"
#include "base/settings.hpp"
#include "commands/updater/version_catalogue.hpp"

namespace orlix::updater {

// GET <content store>/version-history.json with a fresh client. The status is
// not looked at: the body alone decides. Fails with the HTTP client's text.
Result<VersionHistory> fetch_version_history(const Settings& settings);

}  // namespace orlix::updater
