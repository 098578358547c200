#include "commands/updater/delta_road.hpp"

#include "commands/updater/archive_download.hpp"
#include "commands/updater/installed_version.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

DeltaInstall take_patch(std::string why) { return {DeltaInstall::End::TakePatch, std::move(why)}; }

// The download checks the archive against them as it streams, and asks for
// the road's room (the archive and all it makes) before the request.
ArchiveFacts facts_of(const DeltaMembers& delta) {
    const std::uint64_t growth = delta.room > delta.size ? delta.room - delta.size : 0;
    return {delta.size, delta.sha256, growth};
}

void remove_staged(const platform::DirHandle& root, const std::string& file_name) {
    auto staging = root.open_subdirectory(staging_directory_name);
    if (staging && staging->has_value()) (void)(*staging)->remove_file(file_name);
}

}  // namespace

std::string delta_staged_file_name(std::string_view version) { return std::string(version) + ".delta.zip"; }

DeltaInstall install_by_delta(const PlanItem& item, const platform::DirHandle& root, const CommandContext& context) {
    const DeltaOffer& offer = *item.delta;
    const std::string file_name = delta_staged_file_name(item.version);
    const fs::path staging_dir = root.path() / staging_directory_name;
    const PlanItem download{offer.url, item.version, facts_of(offer.members)};
    const Status fetched = download_archive(download, {root, staging_directory_name, file_name}, context);
    if (!fetched) {
        remove_staged(root, file_name);
        return take_patch(fetched.error());
    }
    return install_delta_archive({staging_dir / file_name, root.path(), staging_dir, offer.from, item.version}, context);
}

}  // namespace orlix::updater
