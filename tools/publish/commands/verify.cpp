/*
 * Reads the version out of an installation, fetches that version's file list from the store as
 * text, and holds the text against the catalogue before parsing it and comparing the files on
 * disk. The text that is hashed is the very text that is parsed, so no second read can slip in
 * between. catalogue_refusal returns a reason to stop, or nothing when the run may go on. Each
 * early end goes through finish with a failure, and the store is only read.
 */
#include "tools/publish/commands/verify.hpp"

#include <algorithm>
#include <thread>

#include "base/sha256.hpp"
#include "commands/updater/catalogue_members.hpp"
#include "base/utf8_path.hpp"
#include "commands/updater/installed_version.hpp"
#include "tools/publish/commands/catalogue_trust.hpp"
#include "tools/publish/rules/catalogue_members.hpp"
#include "tools/publish/trees/installation_check.hpp"

namespace orlix::publish {

// The catalogue as a launcher that checks takes it, and the side file it
// names for `version`; a text when either would be refused.
std::optional<std::string> catalogue_refusal(const StoreReader& store, const std::string& version,
                                             const std::string& list_text, const std::optional<std::string>& public_key,
                                             Reporter& reporter) {
    // Two layers come back: a failed result is a read that went wrong, an empty optional is a
    // store without the file. They part ways in the next two lines.
    auto catalogue = store.read_small(catalogue_name);
    if (!catalogue) return "The store's catalogue cannot be read: " + catalogue.error();
    if (!*catalogue) return std::nullopt;  // a side file without a catalogue: nothing to check it with
    auto trust = check_catalogue_trust(store, **catalogue, public_key, Clock::now());
    if (!trust) return trust.error();
    Json line = {{"step", "catalogue"}, {"name", std::string(catalogue_name)}};
    add_trust_members(line, *trust);
    // Reported before the refusal is looked at, so the state of the catalogue is shown even when
    // it ends the run.
    reporter.step(line, "Catalogue: " + trust_text(*trust));
    if (trust->refusal) return trust->refusal;
    auto document = parse_json(**catalogue);
    if (!document) return "The store's catalogue cannot be read: " + document.error();
    const auto lists = document->find(updater::catalogue::file_lists);
    // Without a fileLists object, or without an entry for this version, there is no size or hash
    // to compare with, and no refusal comes from here. The tests run in this order because
    // contains and the lookup below need an object that has the key.
    if (lists == document->end() || !lists->is_object() || !lists->contains(version)) return std::nullopt;
    const Json& named = (*lists)[version];
    Sha256 sha;
    sha.update(list_text);
    // The is_object test comes first because value throws on anything else. A missing member falls
    // back to a null Json, which equals neither a number nor a string, so it counts as a
    // difference.
    const bool same = named.is_object() && named.value(size_member, Json()) == Json(list_text.size()) &&
                      named.value(sha256_member, Json()) == Json(to_hex(sha.finish()));
    if (same) return std::nullopt;
    return "The store's " + file_list_name(version) +
           " is not the file list the catalogue names (its size and SHA-256 in fileLists differ): it changed after it "
           "was published.";
}

Exit run_verify(const StoreReader& store, const std::filesystem::path& install_dir, Reporter& reporter, unsigned threads,
                const std::optional<std::string>& public_key) {
    // Zero asks for one thread per core. hardware_concurrency may itself answer 0 when it does not
    // know, hence the floor of 1.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::string version = updater::read_local_version(install_dir);
    if (version.empty()) {
        return finish(reporter, Exit::Failure, "failed",
                      "The directory " + path_to_utf8_lossy(install_dir) +
                          " holds no installed game: no Orlix.exe, or no readable version.txt.");
    }
    const std::string name = file_list_name(version);
    auto text = store.read_small(name);
    if (!text) return finish(reporter, Exit::Failure, "failed", "The store's " + name + " cannot be read: " + text.error());
    // A list that is absent is told apart from one that cannot be read, so the message can name
    // the store and the version asked for.
    if (!*text) {
        return finish(reporter, Exit::Failure, "failed",
                      "The store " + store.describe() + " holds no file list for version \"" + version + "\" (" + name + ").");
    }
    // Has to stay ahead of parse_file_list: a list the catalogue contradicts is reported as such,
    // not as a parse error.
    if (auto refusal = catalogue_refusal(store, version, **text, public_key, reporter)) {
        return finish(reporter, Exit::Failure, "failed", *refusal);
    }
    auto list = parse_file_list(**text, name);
    if (!list) return finish(reporter, Exit::Failure, "failed", list.error());

    // The listed sizes added up are the full length of the progress display, so it moves by bytes
    // and not by files.
    std::uint64_t total = 0;
    for (const FileRecord& record : *list) total += record.size;
    auto report = check_installation(install_dir, *list, threads,
                                     [&](std::uint64_t done) { reporter.progress("checking", done, total); });
    // Comes before the result is looked at, so the progress display is closed on a failure too and
    // the message follows it.
    reporter.end_progress();
    if (!report) return finish(reporter, Exit::Failure, "failed", report.error());

    for (const auto& path : report->missing) reporter.step({{"step", "missing"}, {"path", path}}, "missing:  " + path);
    for (const auto& path : report->changed) reporter.step({{"step", "changed"}, {"path", path}}, "changed:  " + path);
    for (const auto& path : report->unlisted) reporter.step({{"step", "unlisted"}, {"path", path}}, "unlisted: " + path);
    reporter.step({{"step", "verify"}, {"version", version}, {"files", list->size()}, {"missing", report->missing.size()},
                   {"changed", report->changed.size()}, {"unlisted", report->unlisted.size()}},
                  "Version " + version + ": " + std::to_string(list->size()) + " files listed, " +
                      std::to_string(report->missing.size()) + " missing, " + std::to_string(report->changed.size()) +
                      " changed, " + std::to_string(report->unlisted.size()) + " unlisted");
    if (!report->matches()) {
        return finish(reporter, Exit::Failure, "failed",
                      "The installation does not match version \"" + version + "\": " +
                          std::to_string(report->missing.size()) + " missing, " + std::to_string(report->changed.size()) +
                          " changed.");
    }
    return finish(reporter, Exit::Done, "ok", "The installation matches version \"" + version + "\".");
}

}  // namespace orlix::publish
