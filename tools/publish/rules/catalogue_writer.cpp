/*
 * Builds catalogue steps as JSON and edits a catalogue document in place, leaving members it does
 * not name as they are. Callers remove or append steps, set the heads and then call
 * to_catalogue_text once the edits are done. Nothing here checks that the result is consistent,
 * for example that latestVersion names a step.
 */
#include "tools/publish/rules/catalogue_writer.hpp"

#include "commands/updater/catalogue_members.hpp"

namespace orlix::publish {

namespace members = updater::catalogue;

const char* step_type(updater::ArchiveKind kind) {
    return kind == updater::ArchiveKind::Base ? members::base_type : members::patch_type;
}

Json step_json(const std::string& version, const std::string& type, const std::optional<std::string>& previous_version) {
    Json step = Json::object();
    step[members::version] = version;
    step[members::type] = type;
    if (previous_version) step[members::previous_version] = *previous_version;
    return step;
}

Json step_json(const updater::VersionEntry& step) {
    return step_json(step.version, step.type,
                     step.previous_version.empty() ? std::nullopt : std::optional<std::string>(step.previous_version));
}

Json steps_json(const std::vector<updater::VersionEntry>& steps) {
    Json list = Json::array();
    for (const auto& step : steps) list.push_back(step_json(step));
    return list;
}

// Without a base, an existing currentBase stays; it is not removed.
void set_heads(Json& document, const std::string& latest_version, const std::optional<std::string>& current_base) {
    document[members::latest_version] = latest_version;
    if (current_base) document[members::current_base] = *current_base;
}

void append_step(Json& document, const char* member, Json step) {
    // A member that is not a list is replaced by an empty one, and its old value is lost.
    if (!document.contains(member) || !document[member].is_array()) document[member] = Json::array();
    document[member].push_back(std::move(step));
}

void remove_steps(Json& document, const std::string& version) {
    Json kept = Json::array();
    // A missing member becomes null here and yields no items, so the document ends up with an
    // empty list.
    for (const Json& item : document[members::versions]) {
        // Entries that are not objects or have no version are kept.
        if (item.is_object() && item.contains(members::version) && item[members::version] == version) continue;
        kept.push_back(item);
    }
    document[members::versions] = std::move(kept);
}

std::string to_catalogue_text(const Json& document) { return document.dump(2) + "\n"; }

}  // namespace orlix::publish
