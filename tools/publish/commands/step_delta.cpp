/*
 * Builds the delta archive that can go beside a push's patch archive, and writes it into the new
 * catalogue. make_step_delta needs the previous version's files on disk, either from a folder the
 * request names or rebuilt from the store, and compares the result in size with the patch archive.
 * What it returns is meant for catalogue_with_delta, which adds the delta's facts to the catalogue
 * text already planned. Both read the same Prepared, whose plan names the version the patch was
 * made against.
 */
#include "tools/publish/commands/step_delta.hpp"

#include <map>
#include <utility>

#include "base/utf8_path.hpp"
#include "tools/publish/rules/catalogue_members.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/rules/file_list.hpp"
#include "tools/publish/stores/temp_tree.hpp"
#include "tools/publish/trees/previous_tree.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::publish {

namespace fs = std::filesystem;

// Has four endings: a delta, an empty outcome when none applies or it does not pay, an outcome
// with only a reason when the previous files could not be had, and a failure when other work goes
// wrong. A caller must keep the last two apart.
Result<DeltaOutcome> make_step_delta(const PublishRequest& request, const Prepared& prepared, const WritableStore& store,
                                     const fs::path& patch_archive, const fs::path& out, unsigned threads,
                                     Reporter& reporter, const CommandContext& context) {
    const PushPlan& plan = prepared.plan;
    // The tests guard the dereferences below: the previous version, its file list and the history
    // are optional, and a delta needs all three.
    if (plan.kind != updater::ArchiveKind::Patch || !plan.diffed_against || !prepared.state.latest_files ||
        !prepared.state.history) {
        return DeltaOutcome{};
    }
    const std::string& previous = *plan.diffed_against;
    const FileList& previous_files = *prepared.state.latest_files;
    // Declared outside the branch so that a rebuilt tree lives until the function returns;
    // previous_dir points into it, and make_delta_archive reads from there.
    std::optional<TempTree> rebuilt;
    fs::path previous_dir = request.previous_build;
    std::string against;
    if (!previous_dir.empty()) {
        // The named folder is checked against the file list of the previous version first, since a
        // delta made from differing files would not fit what players have.
        if (auto checked = check_previous_build(previous_dir, previous, previous_files, threads); !checked) {
            return DeltaOutcome{std::nullopt, checked.error()};
        }
        against = "the previous build " + path_to_utf8_lossy(previous_dir);
    } else {
        auto temp = TempTree::make("orlix-publish-previous-");
        if (!temp) return temp.failure();
        rebuilt.emplace(std::move(*temp));
        previous_dir = rebuilt->path() / "tree";
        const RebuildInput input{*prepared.state.history, previous, previous_files,
                                 [&](const std::string& name) { return store.local_archive(name); }, previous_dir,
                                 threads};
        if (auto made = rebuild_previous_version(input, context); !made) return DeltaOutcome{std::nullopt, made.error()};
        // Changes only the wording of the report; both kinds of store go through the same rebuild.
        const bool remote = store.describe().rfind("s3://", 0) == 0;
        against = remote ? "version " + previous + " downloaded from the store and rebuilt"
                         : "version " + previous + " rebuilt from the store";
    }
    auto opened = zip::ZipArchive::open(patch_archive);
    if (!opened) return opened.failure();
    std::map<std::string, std::uint64_t> packed;
    // These are the compressed sizes, what a file costs inside the patch archive, and not its size
    // once unpacked.
    for (const zip::EntryInfo& entry : opened->entries()) packed[entry.name] = entry.compressed_size;
    DeltaArchiveInput input;
    input.from_version = previous;
    input.to_version = request.version;
    input.previous = &previous_files;
    input.previous_dir = previous_dir;
    input.current = &prepared.files;
    input.current_dir = request.build;
    input.manifest = manifest_text(prepared.files);
    input.patch_bytes = [&](const std::string& path) {
        const auto found = packed.find(path);
        // A path the patch archive does not hold counts as 0 bytes.
        return found == packed.end() ? std::uint64_t{0} : found->second;
    };
    input.scratch = out.parent_path() / "deltas";
    input.threads = threads;
    auto made = make_delta_archive(input, out);
    if (!made) return made.failure();
    const std::uint64_t patch_bytes = file_size_or_zero(patch_archive);
    // Strictly smaller: at equal size the delta is not offered. A patch size of 0 has the same
    // effect, as no size lies below it.
    const bool offered = made->size < patch_bytes;
    const std::string name = delta_archive_name(request.version);
    reporter.step({{"step", "delta"}, {"name", name}, {"bytes", made->size}, {"room", made->room},
                   {"deltas", made->deltas}, {"wholes", made->wholes}, {"offered", offered}},
                  "Delta archive: " + name + ", " + std::to_string(made->deltas) + " deltas, " +
                      std::to_string(made->wholes) + " whole files, " + byte_text(made->size) + ", against " +
                      against + (offered ? "" : "; not offered: it is no smaller than the patch archive"));
    if (!offered) return DeltaOutcome{};
    return DeltaOutcome{std::move(*made), std::nullopt};
}

// With no delta the planned catalogue comes back parsed and otherwise as it was, so a caller can
// use this on both ways.
Result<Json> catalogue_with_delta(const Prepared& prepared, const std::string& version,
                                  const std::optional<DeltaArchive>& delta) {
    const PushPlan& plan = prepared.plan;
    auto document = parse_json(plan.new_catalogue_text);
    if (!document) return fail("The new catalogue cannot be read: " + document.error());
    if (!delta) return std::move(*document);
    CatalogueFacts facts;
    // Keyed by the new version and the one it starts from. The dereference relies on a delta
    // existing only when diffed_against was set, which make_step_delta sees to; a delta from
    // elsewhere must keep that rule.
    facts.deltas[{version, *plan.diffed_against}] = {{delta->size, delta->sha256}, delta->room};
    return with_members(*document, facts);
}

}  // namespace orlix::publish
