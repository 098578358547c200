#include "commands/updater/delta_road.hpp"

#include <vector>

#include "base/sha256.hpp"
#include "commands/updater/archive_download.hpp"
#include "commands/updater/installed_version.hpp"
#include "platform/files.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

// What every download keeps free besides what it needs.
constexpr std::uint64_t kept_free_bytes = 64ull << 20;

// A query that fails says nothing: the road is tried, and its own checks tell.
bool room_fits(const DeltaMembers& delta, const fs::path& install_dir, const platform::DiskSpace& disk_space) {
    auto available = disk_space.available_bytes(install_dir);
    if (!available) return true;
    const std::uint64_t needed = delta.room > UINT64_MAX - kept_free_bytes ? UINT64_MAX : delta.room + kept_free_bytes;
    return *available >= needed;
}

DeltaInstall take_patch(std::string why) { return {DeltaInstall::End::TakePatch, std::move(why)}; }

std::string mismatch_text(std::string_view version) {
    return "The download of v" + std::string(version) + " does not match the catalogue.";
}

// The staged archive against the catalogue's size and SHA-256.
Status check_against_catalogue(const fs::path& file, const DeltaMembers& delta, std::string_view version) {
    auto stream = platform::open_input_stream(file);
    if (!stream) return stream.failure();
    Sha256 hash;
    std::uint64_t size = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::streamsize got = (*stream)->sgetn(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (got <= 0) break;
        size += static_cast<std::uint64_t>(got);
        if (size > delta.size) return fail(mismatch_text(version));
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    if (size != delta.size || to_hex(hash.finish()) != delta.sha256) return fail(mismatch_text(version));
    return Ok{};
}

void remove_staged(const platform::DirHandle& root, const std::string& file_name) {
    auto staging = root.open_subdirectory(staging_directory_name);
    if (staging && staging->has_value()) (void)(*staging)->remove_file(file_name);
}

}  // namespace

std::string delta_staged_file_name(std::string_view version) { return std::string(version) + ".delta.zip"; }

DeltaInstall install_by_delta(const PlanItem& item, const platform::DirHandle& root, const CommandContext& context) {
    const DeltaOffer& offer = *item.delta;
    if (!room_fits(offer.members, root.path(), context.platform.disk_space)) {
        return take_patch("the delta road's room does not fit");
    }
    const std::string file_name = delta_staged_file_name(item.version);
    const fs::path staging_dir = root.path() / staging_directory_name;
    const PlanItem download{offer.url, item.version};
    Status fetched = download_archive(download, {root, staging_directory_name, file_name}, context);
    if (fetched) fetched = check_against_catalogue(staging_dir / file_name, offer.members, item.version);
    if (!fetched) {
        remove_staged(root, file_name);
        return take_patch(fetched.error());
    }
    return install_delta_archive({staging_dir / file_name, root.path(), staging_dir, offer.from, item.version}, context);
}

}  // namespace orlix::updater
