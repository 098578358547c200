/*
 * Holds the decisions about a content store as functions of their arguments, with the current time
 * and the last accepted catalogue passed in by the caller. The checks that can refuse a catalogue
 * answer with the text of the refusal, and an empty optional means it passed.
 */
#include "commands/updater/content_trust.hpp"

#include "base/rfc3339.hpp"
#include "net/redirect_policy.hpp"

namespace orlix::updater {

std::string choose_content_key(std::string_view compiled_in, const std::optional<std::string>& from_environment) {
    if (!compiled_in.empty()) return std::string(compiled_in);
    return from_environment.value_or("");
}

bool is_on_this_machine(std::string_view url) {
    const auto origin = net::origin_of(url);
    // A URL with no readable origin counts as remote, so without a key it is refused.
    if (!origin) return false;
    return origin->host == "127.0.0.1" || origin->host == "localhost" || origin->host == "[::1]";
}

std::string no_content_key_text(std::string_view url) {
    std::string text = "This launcher has no key to check the content store at ";
    text.append(url).append(".");
    return text;
}

std::optional<std::string> older_than_seen(const SeenCatalogue& offered, const std::optional<SeenCatalogue>& seen) {
    // With nothing on record, any revision is accepted.
    if (!seen) return std::nullopt;
    // With revision 7 seen, 6 is refused, 8 passes, and 7 passes only with the same digest.
    const bool older = offered.revision < seen->revision;
    const bool other_bytes = offered.revision == seen->revision && offered.sha256 != seen->sha256;
    if (!older && !other_bytes) return std::nullopt;
    return "The content store offers an older catalogue (revision " + std::to_string(offered.revision) +
           ") than this launcher has seen (revision " + std::to_string(seen->revision) + ").";
}

std::optional<std::string> expired_at(const std::optional<std::chrono::sys_seconds>& expires,
                                      std::chrono::system_clock::time_point now) {
    // Compared in whole seconds: a catalogue may name a year past 2262 or
    // before 1678, which no nanosecond time point holds.
    if (!expires || *expires >= std::chrono::ceil<std::chrono::seconds>(now)) return std::nullopt;
    // Rounding the present up keeps the comparison exact: at 12:00:00.4 the limit is 12:00:01, so
    // an expiry of 12:00:00 has passed, while at exactly 12:00:00 it has not.
    return "The content store's catalogue expired on " + format_utc_minute(*expires) + " UTC.";
}

}  // namespace orlix::updater
