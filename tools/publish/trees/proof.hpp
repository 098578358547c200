#pragma once
// The proof before anything goes live: every path the new catalogue offers is
// installed with the launcher's own update code into scratch directories and
// compared with the build, byte for byte.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/command_context.hpp"
#include "tools/publish/rules/file_list.hpp"
#include "tools/publish/rules/push_plan.hpp"

namespace orlix::publish {

struct ProofInput {
    const updater::VersionHistory& history;  // the new catalogue
    const FileList& build;                   // what every path must end in
    std::string version;                     // the new latestVersion
    // The local file of each archive the catalogue names (the new one included).
    std::function<Result<std::filesystem::path>(const std::string& name)> archive_file;
    std::filesystem::path scratch;  // emptied and reused for the trees
    unsigned threads = 0;
    // Versions players may hold that the catalogue names in no step (withdrawn
    // ones, or the live ones a promoted channel replaces), and the steps that
    // made them.
    std::vector<std::string> also_held;
    std::vector<updater::VersionEntry> earlier_steps;
};

struct ProvenPath {
    std::string held;  // "" for a fresh installation
    bool own_tree = false;  // false: the fresh installation's walk covered it
    bool delta = false;     // its path was walked through the delta archives too
};

// The "proof" line of a proven path: its JSON and its text.
Json proven_json(const ProvenPath& path);
std::string proven_text(const ProvenPath& path);

// Called once per held version as its proof is settled.
using ProofReport = std::function<void(const ProvenPath&)>;

// A fresh installation is walked as the launcher's runs would: the base, then
// the chain after it; every held version that tree passes through (and every
// one whose update starts with the same base) is covered by it. Each other
// held version gets a tree of its own, rebuilt from the catalogue's steps
// that lead to it, then walked forward. Each result must hold exactly the
// build's files, version.txt the new version and manifest.txt the build's
// list. A path with steps that offer delta archives is walked twice: through
// the patch archives, the launcher's fallback, and through the delta
// archives, each from a tree of its own. Fails with a text naming the held version, its archives and the
// first difference; a version whose path never reaches the new one fails too.
Status prove_catalogue(const ProofInput& input, const CommandContext& context, const ProofReport& report);

}  // namespace orlix::publish
