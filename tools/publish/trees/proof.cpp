/*
 * Rehearses the updates a catalogue offers by installing them into scratch trees and comparing
 * each result with the build. The fresh installation goes first, because held versions lying on
 * its way need no tree of their own; each remaining one is rebuilt from its steps and then
 * updated. Where a path offers deltas, it is walked a second time in another tree after the patch
 * walk has passed. The first failure ends the run, and a path is reported only once its walks are
 * done.
 */
#include "tools/publish/trees/proof.hpp"

#include <algorithm>

#include "commands/updater/delta_install.hpp"
#include "commands/updater/delta_road.hpp"
#include "commands/updater/install_archive.hpp"
#include "commands/updater/installed_version.hpp"
#include "platform/dir_handle.hpp"
#include "platform/directories.hpp"
#include "platform/files.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/trees/installation_check.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using updater::PlanItem;

std::string held_label(const std::string& held) {
    return held.empty() ? std::string("a fresh installation") : "a player on \"" + held + "\"";
}

// The launcher takes a step's delta archive where the step offers one and
// falls back to its patch archive; the proof walks each road on its own.
enum class Road { Patch, Delta };

// The store name of the item's delta archive.
std::string delta_name(const PlanItem& item) {
    // The item must have a delta. One leading slash is dropped to get the store name: "/a/b.zip"
    // becomes "a/b.zip", and "a/b.zip" stays as it is.
    const std::string& url = item.delta->url;
    return !url.empty() && url.front() == '/' ? url.substr(1) : url;
}

// One step with a delta is enough for the whole path to be walked again.
bool offers_delta(const std::vector<PlanItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const PlanItem& item) { return item.delta.has_value(); });
}

// On the delta road the names can be mixed, since a step without a delta is listed by its patch
// archive.
std::string archives_label(const std::vector<PlanItem>& items, Road road) {
    std::string text;
    for (const PlanItem& item : items) {
        text.append(text.empty() ? "" : ", ").append(road == Road::Delta && item.delta ? delta_name(item) : item.url);
    }
    return text.empty() ? std::string("no archive") : text;
}

Failure proof_failure(const std::string& held, const std::vector<PlanItem>& items, const std::string& why,
                      Road road = Road::Patch) {
    return fail("The proof failed for " + held_label(held) + " (" + archives_label(items, road) + "): " + why);
}

// Carries out the walks and numbers their trees. It keeps references to the input and the context,
// so both must outlive it.
class Prover {
public:
    Prover(const ProofInput& input, const CommandContext& context) : m_input(input), m_context(context) {}

    // The scratch directory must already exist, since it is opened and not created. Trees are
    // named tree-0, tree-1 and so on; the count starts again with each Prover, so a tree left by
    // an earlier run is removed before its name is reused.
    Result<fs::path> new_tree() {
        const fs::path tree = m_input.scratch / ("tree-" + std::to_string(m_trees++));
        auto scratch = platform::DirHandle::open(m_input.scratch);
        if (!scratch) return scratch.failure();
        platform::remove_tree(*scratch, tree.filename());
        if (auto made = platform::create_directories(tree); !made) return made.failure();
        return tree;
    }

    // Called after a tree has passed its check, so a failed walk leaves its tree on disk. Not
    // being able to open the scratch directory is ignored, as the proof itself is already settled.
    void drop_tree(const fs::path& tree) {
        auto scratch = platform::DirHandle::open(m_input.scratch);
        if (scratch) platform::remove_tree(*scratch, tree.filename());
    }

    // Installs the items into `tree` one by one, as the launcher's runs do:
    // on the delta road, each step that offers a delta archive from it.
    Status install(const fs::path& tree, const std::vector<PlanItem>& items, const std::string& held,
                   Road road = Road::Patch) {
        for (const PlanItem& item : items) {
            // There is no fallback here: a delta that fails ends the proof, even though the
            // launcher would go on with the patch archive. Falling back would hide a broken delta.
            if (road == Road::Delta && item.delta) {
                if (auto installed = install_delta(tree, item, items, held); !installed) return installed;
                continue;
            }
            auto archive = m_input.archive_file(item.url);
            if (!archive) return proof_failure(held, items, archive.error(), road);
            const updater::InstallPaths paths{*archive, tree, tree / updater::staging_directory_name};
            if (auto installed = updater::install_archive(paths, item.version, m_context); !installed) {
                return proof_failure(held, items, item.url + " did not install: " + installed.error(), road);
            }
        }
        return Ok{};
    }

    // The launcher's delta install removes the staged archive, so it gets a
    // copy where a download would have put it.
    Status install_delta(const fs::path& tree, const PlanItem& item, const std::vector<PlanItem>& items,
                         const std::string& held) {
        const std::string name = delta_name(item);
        auto archive = m_input.archive_file(name);
        if (!archive) return proof_failure(held, items, archive.error(), Road::Delta);
        const fs::path staging = tree / updater::staging_directory_name;
        // Must come before the copy, which does not create the directory it writes into.
        if (auto made = platform::create_directories(staging); !made) return proof_failure(held, items, made.error(), Road::Delta);
        const fs::path staged = staging / updater::delta_staged_file_name(item.version);
        std::error_code error;
        // A file of the same name left in staging is replaced, so it cannot make the copy fail.
        fs::copy_file(*archive, staged, fs::copy_options::overwrite_existing, error);
        if (error) {
            return proof_failure(held, items, name + " cannot be copied for its install: " + error.message(), Road::Delta);
        }
        const updater::DeltaStep step{staged, tree, staging, item.delta->from, item.version};
        const updater::DeltaInstall installed = updater::install_delta_archive(step, m_context);
        // Any other end counts as a failure, including one after which the launcher could still
        // update through the patch archive.
        if (installed.end != updater::DeltaInstall::End::Installed) {
            return proof_failure(held, items, name + " did not install: " + installed.text, Road::Delta);
        }
        return Ok{};
    }

    // Goes from cheap to costly: the recorded version, then the manifest, then the hashes of the
    // whole tree.
    Status check(const fs::path& tree, const std::vector<PlanItem>& items, const std::string& held,
                 Road road = Road::Patch) {
        const std::string installed = updater::read_local_version(tree);
        if (installed != m_input.version) {
            return proof_failure(held, items, "the installation holds version \"" + installed + "\", not \"" +
                                                  m_input.version + "\"", road);
        }
        // The text must match byte for byte. A manifest that cannot be read gives the same message
        // as one that differs.
        auto manifest = platform::read_whole_file(tree / updater::manifest_file_name);
        if (!manifest || *manifest != manifest_text(m_input.build)) {
            return proof_failure(held, items, "manifest.txt does not list exactly the build's files", road);
        }
        // This comparison leaves out version.txt and manifest.txt, which is why both are checked
        // separately above.
        auto report = check_installation(tree, m_input.build, m_input.threads, {});
        if (!report) return proof_failure(held, items, report.error(), road);
        if (!report->missing.empty()) {
            return proof_failure(held, items, "\"" + report->missing.front() + "\" is missing", road);
        }
        if (!report->changed.empty()) {
            return proof_failure(held, items, "\"" + report->changed.front() + "\" differs from the build", road);
        }
        // A player's folder may hold saves, but this tree was made from archives alone, so an
        // extra file came from one of them or was left behind by an update.
        if (!report->unlisted.empty()) {
            return proof_failure(held, items, "\"" + report->unlisted.front() + "\" is there but not in the build", road);
        }
        return Ok{};
    }

    // The path walked again on the delta road from a tree made by `before`
    // (the patch road, as the player's version was installed).
    Status walk_delta_road(const std::vector<PlanItem>& before, const std::vector<PlanItem>& items,
                           const std::string& held) {
        auto tree = new_tree();
        if (!tree) return tree.failure();
        // `before` is empty for a fresh installation, and then this installs nothing and the delta
        // road starts from an empty tree.
        if (auto installed = install(*tree, before, held); !installed) return installed;
        if (auto installed = install(*tree, items, held, Road::Delta); !installed) return installed;
        if (auto checked = check(*tree, items, held, Road::Delta); !checked) return checked;
        drop_tree(*tree);
        return Ok{};
    }

    // The earlier steps let a version be rebuilt that the new catalogue no longer names. No value
    // means that its way of installation is unknown.
    std::optional<std::vector<PlanItem>> steps_to(const std::string& version) const {
        return install_steps(version, m_input.history, m_input.earlier_steps);
    }

private:
    const ProofInput& m_input;
    const CommandContext& m_context;
    unsigned m_trees = 0;
};

}  // namespace

Json proven_json(const ProvenPath& path) {
    return {{"step", "proof"}, {"from", path.held}, {"walked", path.own_tree}, {"delta", path.delta}};
}

// For held "1.2" with no tree of its own and no delta, the text is "Proven: from 1.2 (on the fresh
// installation's way)".
std::string proven_text(const ProvenPath& path) {
    return std::string("Proven: ") + (path.held.empty() ? "fresh installation" : "from " + path.held) +
           (path.own_tree ? "" : " (on the fresh installation's way)") +
           (path.delta ? ", through the delta archives and through the patch archives" : "");
}

Status prove_catalogue(const ProofInput& input, const CommandContext& context, const ProofReport& report) {
    Prover prover(input, context);
    const PlayerPath fresh = player_path("", input.history);
    // Checked before anything is installed, so a broken chain fails without the cost of a walk.
    if (!fresh.reaches_latest) return proof_failure("", fresh.items, "the path does not reach \"" + input.version + "\"");
    {
        auto tree = prover.new_tree();
        if (!tree) return tree.failure();
        if (auto installed = prover.install(*tree, fresh.items, ""); !installed) return installed;
        if (auto checked = prover.check(*tree, fresh.items, ""); !checked) return checked;
        // The tree goes before the delta walk makes its own, so the two do not take up disk space
        // together.
        prover.drop_tree(*tree);
        const bool delta = offers_delta(fresh.items);
        if (delta) {
            if (auto walked = prover.walk_delta_road({}, fresh.items, ""); !walked) return walked;
        }
        // `delta` can be reported as true because a failed delta walk would have returned above.
        report({"", true, delta});
    }

    std::vector<std::string> held_list = held_versions(input.history);
    for (const std::string& also : input.also_held) {
        // Leaves out the new version itself and those already in the list: with 1.1 held, 1.3 new
        // and 1.1, 1.2, 1.3 also held, just 1.2 is added.
        if (also != input.version && std::find(held_list.begin(), held_list.end(), also) == held_list.end()) {
            held_list.push_back(also);
        }
    }
    for (const std::string& held : held_list) {
        // The empty name stands for the fresh installation, which has been proven above.
        if (held.empty()) continue;
        const PlayerPath path = player_path(held, input.history);
        if (!path.reaches_latest) return proof_failure(held, path.items, "the path does not reach \"" + input.version + "\"");
        // The fresh tree passed through `held` and went on the same way, or
        // the update starts over from the same base.
        if (fresh_tree_covers(fresh, path)) {
            report({held, false, offers_delta(path.items)});
            continue;
        }
        const auto steps = prover.steps_to(held);
        // A version that players may hold but that cannot be rebuilt stops the proof, as its
        // update could not be tried.
        if (!steps) {
            return proof_failure(held, path.items, "the catalogue does not say how \"" + held + "\" was installed");
        }
        auto tree = prover.new_tree();
        if (!tree) return tree.failure();
        // Two installs share one tree: the first brings it to the held version, the second applies
        // the update. The check follows the second, because it compares with the new build.
        if (auto installed = prover.install(*tree, *steps, held); !installed) return installed;
        if (auto installed = prover.install(*tree, path.items, held); !installed) return installed;
        if (auto checked = prover.check(*tree, path.items, held); !checked) return checked;
        prover.drop_tree(*tree);
        const bool delta = offers_delta(path.items);
        if (delta) {
            // The held version is rebuilt from its patch archives again, since the first tree has
            // already been updated and dropped; the deltas are used for the update alone.
            if (auto walked = prover.walk_delta_road(*steps, path.items, held); !walked) return walked;
        }
        report({held, true, delta});
    }
    return Ok{};
}

}  // namespace orlix::publish
