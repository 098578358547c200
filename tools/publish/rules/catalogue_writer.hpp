#pragma once
// The catalogue as the tool writes it: the tool's one writer, with the member
// names of the launcher's reader (commands/updater/catalogue_members.hpp), so
// that a new member is written in one place. The text is the JSON indented by
// two with a final line feed; members keep the place they were first given,
// and members the tool does not know stay as they are. Pure logic.

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/updater/update_plan.hpp"
#include "commands/updater/version_catalogue.hpp"

namespace orlix::publish {

// The catalogue member where withdraw keeps the steps it took out: the
// launcher ignores members it does not know, and the tool still knows that
// players may hold those versions.
inline constexpr const char* withdrawn_member = "withdrawn";

// The type a step of this kind is written with.
const char* step_type(updater::ArchiveKind kind);

// A step: its version, type and previousVersion when it has one.
Json step_json(const std::string& version, const std::string& type, const std::optional<std::string>& previous_version);
// previousVersion left out when empty, as the reader leaves it.
Json step_json(const updater::VersionEntry& step);
Json steps_json(const std::vector<updater::VersionEntry>& steps);

// latestVersion, then currentBase when given.
void set_heads(Json& document, const std::string& latest_version, const std::optional<std::string>& current_base);

// Appends `step` to the list `member` ("versions" or withdrawn_member), made a
// list first when it is missing or is none.
void append_step(Json& document, const char* member, Json step);

// Takes every step of `version` out of "versions".
void remove_steps(Json& document, const std::string& version);

std::string to_catalogue_text(const Json& document);

}  // namespace orlix::publish
