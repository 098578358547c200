#include "tools/publish/trees/proof.hpp"

#include <algorithm>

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

std::string archives_label(const std::vector<PlanItem>& items) {
    std::string text;
    for (const PlanItem& item : items) text.append(text.empty() ? "" : ", ").append(item.url);
    return text.empty() ? std::string("no archive") : text;
}

Failure proof_failure(const std::string& held, const std::vector<PlanItem>& items, const std::string& why) {
    return fail("The proof failed for " + held_label(held) + " (" + archives_label(items) + "): " + why);
}

class Prover {
public:
    Prover(const ProofInput& input, const CommandContext& context) : m_input(input), m_context(context) {}

    Result<fs::path> new_tree() {
        const fs::path tree = m_input.scratch / ("tree-" + std::to_string(m_trees++));
        auto scratch = platform::DirHandle::open(m_input.scratch);
        if (!scratch) return scratch.failure();
        platform::remove_tree(*scratch, tree.filename());
        if (auto made = platform::create_directories(tree); !made) return made.failure();
        return tree;
    }

    void drop_tree(const fs::path& tree) {
        auto scratch = platform::DirHandle::open(m_input.scratch);
        if (scratch) platform::remove_tree(*scratch, tree.filename());
    }

    // Installs the items into `tree` one by one, as the launcher's runs do.
    Status install(const fs::path& tree, const std::vector<PlanItem>& items, const std::string& held) {
        for (const PlanItem& item : items) {
            auto archive = m_input.archive_file(item.url);
            if (!archive) return proof_failure(held, items, archive.error());
            const updater::InstallPaths paths{*archive, tree, tree / updater::staging_directory_name};
            if (auto installed = updater::install_archive(paths, item.version, m_context); !installed) {
                return proof_failure(held, items, item.url + " did not install: " + installed.error());
            }
        }
        return Ok{};
    }

    Status check(const fs::path& tree, const std::vector<PlanItem>& items, const std::string& held) {
        const std::string installed = updater::read_local_version(tree);
        if (installed != m_input.version) {
            return proof_failure(held, items, "the installation holds version \"" + installed + "\", not \"" +
                                                  m_input.version + "\"");
        }
        auto manifest = platform::read_whole_file(tree / updater::manifest_file_name);
        if (!manifest || *manifest != manifest_text(m_input.build)) {
            return proof_failure(held, items, "manifest.txt does not list exactly the build's files");
        }
        auto report = check_installation(tree, m_input.build, m_input.threads, {});
        if (!report) return proof_failure(held, items, report.error());
        if (!report->missing.empty()) return proof_failure(held, items, "\"" + report->missing.front() + "\" is missing");
        if (!report->changed.empty()) {
            return proof_failure(held, items, "\"" + report->changed.front() + "\" differs from the build");
        }
        if (!report->unlisted.empty()) {
            return proof_failure(held, items, "\"" + report->unlisted.front() + "\" is there but not in the build");
        }
        return Ok{};
    }

    std::optional<std::vector<PlanItem>> steps_to(const std::string& version) const {
        return install_steps(version, m_input.history, m_input.earlier_steps);
    }

private:
    const ProofInput& m_input;
    const CommandContext& m_context;
    unsigned m_trees = 0;
};

}  // namespace

Status prove_catalogue(const ProofInput& input, const CommandContext& context, const ProofReport& report) {
    Prover prover(input, context);
    const PlayerPath fresh = player_path("", input.history);
    if (!fresh.reaches_latest) return proof_failure("", fresh.items, "the path does not reach \"" + input.version + "\"");
    {
        auto tree = prover.new_tree();
        if (!tree) return tree.failure();
        if (auto installed = prover.install(*tree, fresh.items, ""); !installed) return installed;
        if (auto checked = prover.check(*tree, fresh.items, ""); !checked) return checked;
        prover.drop_tree(*tree);
        report({"", true});
    }

    std::vector<std::string> held_list = held_versions(input.history);
    for (const std::string& also : input.also_held) {
        if (also != input.version && std::find(held_list.begin(), held_list.end(), also) == held_list.end()) {
            held_list.push_back(also);
        }
    }
    for (const std::string& held : held_list) {
        if (held.empty()) continue;
        const PlayerPath path = player_path(held, input.history);
        if (!path.reaches_latest) return proof_failure(held, path.items, "the path does not reach \"" + input.version + "\"");
        // The fresh tree passed through `held` and went on the same way, or
        // the update starts over from the same base.
        if (fresh_tree_covers(fresh, path)) {
            report({held, false});
            continue;
        }
        const auto steps = prover.steps_to(held);
        if (!steps) {
            return proof_failure(held, path.items, "the catalogue does not say how \"" + held + "\" was installed");
        }
        auto tree = prover.new_tree();
        if (!tree) return tree.failure();
        if (auto installed = prover.install(*tree, *steps, held); !installed) return installed;
        if (auto installed = prover.install(*tree, path.items, held); !installed) return installed;
        if (auto checked = prover.check(*tree, path.items, held); !checked) return checked;
        prover.drop_tree(*tree);
        report({held, true});
    }
    return Ok{};
}

}  // namespace orlix::publish
