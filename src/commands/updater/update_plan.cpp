#include "commands/updater/update_plan.hpp"

#include "commands/updater/catalogue_members.hpp"

namespace orlix::updater {
namespace {

ArchiveFacts facts_of(const VersionEntry* step) {
    if (step == nullptr) return {};
    return {step->size, step->sha256, step->growth};
}

}  // namespace

std::string archive_url(std::string_view content_url, std::string_view version, ArchiveKind kind) {
    std::string url(content_url);
    url.append("/windows/").append(version).append(kind == ArchiveKind::Base ? ".base.zip" : ".patch.zip");
    return url;
}

std::vector<PlanItem> plan_update(std::string_view installed_version, const VersionHistory& history,
                                  std::string_view content_url) {
    const bool needs_base = installed_version.empty() || version_sorts_before(installed_version, history.current_base);
    if (needs_base) {
        return {{archive_url(content_url, history.current_base, ArchiveKind::Base), history.current_base,
                 facts_of(find_base_entry(history.current_base, history))}};
    }
    std::vector<PlanItem> plan;
    for (const VersionEntry* step : find_update_chain(installed_version, history)) {
        const ArchiveKind kind = step->type == catalogue::base_type ? ArchiveKind::Base : ArchiveKind::Patch;
        plan.push_back({archive_url(content_url, step->version, kind), step->version, facts_of(step)});
    }
    return plan;
}

bool version_can_name_file(std::string_view version) {
    // The length 4 is needed: without it the view would end at the NUL and never search for it.
    return version.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string staged_file_name(std::string_view version) {
    std::string name(version);
    name.append(".zip");
    return name;
}

}  // namespace orlix::updater
