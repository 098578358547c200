#pragma once
// What the launcher trusts of a content store, and the texts of a store it
// does not: a build without a content key reaches only a store on this
// machine; with one, a catalogue must be signed by it, be no older than the
// newest one seen from that store, and not have expired. Pure logic: no
// network, no disk.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlix::updater {

// The launcher's key for the content store's catalogues: the compiled-in one,
// else the environment's (ORLIX_CONTENT_PUBKEY), which can never replace or
// remove a compiled-in key. "" when there is none.
std::string choose_content_key(std::string_view compiled_in, const std::optional<std::string>& from_environment);

// Whether the URL's host is 127.0.0.1, localhost or [::1], as the HTTP client
// reads the URL (user information before an "@" is no host).
bool is_on_this_machine(std::string_view url);

// "This launcher has no key to check the content store at <url>."
std::string no_content_key_text(std::string_view url);

inline constexpr const char* not_signed_text = "The content store's catalogue is not signed by the studio.";

// Which catalogue of a store this launcher accepted last: its revision and the
// SHA-256 of its exact bytes (lower-case hex).
struct SeenCatalogue {
    std::uint64_t revision = 0;
    std::string sha256;
    bool operator==(const SeenCatalogue&) const = default;
};

// A catalogue is older than the one seen when its revision is lower, or the
// same with other bytes (one revision is one catalogue). Answers
// "The content store offers an older catalogue (revision <n>) than this
// launcher has seen (revision <m>)." then, else none.
std::optional<std::string> older_than_seen(const SeenCatalogue& offered, const std::optional<SeenCatalogue>& seen);

// "The content store's catalogue expired on <YYYY-MM-DD HH:MM> UTC." when
// `expires` lies before `now`, else none.
std::optional<std::string> expired_at(const std::optional<std::chrono::sys_seconds>& expires,
                                      std::chrono::system_clock::time_point now);

}  // namespace orlix::updater
