/*
 * Adds gathered sizes, hashes and growth figures to a copy of a catalogue document. Each step is
 * looked up in two ways: by its archive's store name for the archive facts, and by its pair of
 * versions for growth and delta. The caller's maps must use the same keys, which step_archive and
 * step_key produce. A lookup that finds nothing leaves the step's members alone.
 */
#include "tools/publish/rules/catalogue_members.hpp"

#include "commands/updater/update_plan.hpp"

namespace orlix::publish {
namespace {

// A missing or non-string member reads as empty text, so an incomplete step does not throw.
std::string text_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json facts_json(const FileFacts& facts) { return {{size_member, facts.size}, {sha256_member, facts.sha256}}; }

}  // namespace

namespace members = updater::catalogue;

StepKey step_key(const Json& step) {
    return {text_member(step, members::version), text_member(step, members::previous_version)};
}

std::string step_archive(const Json& step) {
    // Any type other than base, a missing one included, is named as a patch.
    const auto kind =
        text_member(step, members::type) == members::base_type ? updater::ArchiveKind::Base : updater::ArchiveKind::Patch;
    return updater::archive_url("", text_member(step, members::version), kind).substr(1);
}

Json with_members(const Json& document, const CatalogueFacts& facts) {
    Json out = document;
    auto versions = out.find(members::versions);
    if (versions != out.end() && versions->is_array()) {
        for (Json& step : *versions) {
            if (!step.is_object()) continue;
            const auto archive = facts.archives.find(step_archive(step));
            if (archive != facts.archives.end()) {
                step[size_member] = archive->second.size;
                step[sha256_member] = archive->second.sha256;
            }
            const auto growth = facts.growth.find(step_key(step));
            if (growth != facts.growth.end()) step[growth_member] = growth->second;
            const auto delta = facts.deltas.find(step_key(step));
            if (delta != facts.deltas.end()) {
                // The delta object is replaced whole, unlike fileLists below, where entries for
                // versions without facts survive.
                step[delta_member] = {{size_member, delta->second.archive.size},
                                      {sha256_member, delta->second.archive.sha256},
                                      {delta_room_member, delta->second.room}};
            }
        }
    }
    if (facts.file_lists.empty()) return out;
    Json lists = out.contains(file_lists_member) && out[file_lists_member].is_object() ? out[file_lists_member] : Json::object();
    for (const auto& [version, list] : facts.file_lists) lists[version] = facts_json(list);
    // fileLists after versions: rebuilt so that a new member lands there.
    Json ordered = Json::object();
    bool placed = false;
    for (const auto& [name, value] : out.items()) {
        // The old value is already merged into `lists`; copied here after `versions`, it would
        // overwrite the merged one.
        if (name == file_lists_member) continue;
        ordered[name] = value;
        if (name == members::versions) {
            ordered[file_lists_member] = lists;
            placed = true;
        }
    }
    if (!placed) ordered[file_lists_member] = lists;
    return ordered;
}

}  // namespace orlix::publish
