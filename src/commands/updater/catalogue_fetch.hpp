#pragma once
// Fetching the catalogue from the content store.

#include <chrono>

#include "base/result.hpp"
#include "base/settings.hpp"
#include "commands/updater/version_catalogue.hpp"

namespace orlix::updater {

// GET <content store>/version-history.json with a fresh client. The status is
// not looked at: the body alone decides.
//
// Without a content key (Settings::content_public_key) that is all, and only a
// store on this machine is asked: any other fails with "This launcher has no
// key to check the content store at <url>." before a request.
//
// With a key, the catalogue's exact bytes must be signed: their signature is
// read from <content store>/signatures/<SHA-256 of the bytes>.minisig and
// checked before the catalogue is parsed. Then the catalogue must not have
// expired and must be no older than the newest one this launcher accepted
// from that store (catalogue_record.hpp); a catalogue that is refused for
// either is asked for once more, with Cache-Control: no-cache on both
// requests, in case an edge in front of the store lags behind it.
//
// Fails with the HTTP client's text (a transport failure, or a body that is no
// catalogue: "error decoding response body"), "invalid content store public
// key: <why>", "The content store's catalogue is not signed by the studio."
// (the signature is missing, malformed or not by this key), "HTTP <code>
// <reason> fetching <url>" (the signature's request answered otherwise),
// "The content store offers an older catalogue (revision <n>) than this
// launcher has seen (revision <m>)." or "The content store's catalogue
// expired on <YYYY-MM-DD HH:MM> UTC."
Result<VersionHistory> fetch_version_history(const Settings& settings);

// The same at a given moment (the tests' clock).
Result<VersionHistory> fetch_version_history(const Settings& settings, std::chrono::system_clock::time_point now);

}  // namespace orlix::updater
