/*
 * Checks a catalogue write before it starts and carries it out at the end. signing_refusal reads
 * the store and gives a text when the run must not go on. publish_catalogue completes the document
 * with what missing_facts finds, hands it to write_catalogue and reports the result. A store that
 * cannot be read comes back as a failed Result, while a refusal is a successful Result holding
 * text, so callers must test both.
 */
#include "tools/publish/commands/catalogue_publish.hpp"

#include <map>

#include "base/sha256.hpp"
#include "commands/updater/catalogue_members.hpp"
#include "tools/publish/rules/step_growth.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {
namespace {

namespace members = updater::catalogue;

// Empty text stands both for a missing member and for one that is no string, so a caller that must
// tell them apart cannot use this.
std::string text_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool has(const Json& object, const char* name) { return object.is_object() && object.contains(name); }

// Side files read once per command; missing and damaged ones as none (their
// steps then get no growth, which is only a help to the launcher).
class FileLists {
public:
    explicit FileLists(const StoreReader& store) : m_store(store) {}
    // Three outcomes: a failure when the store cannot be read, null when the side file is missing
    // or does not parse, else a pointer into m_lists. The pointer stays valid while other versions
    // are added, because a std::map does not move its elements; missing_facts relies on that when
    // it holds two lists at once.
    Result<const FileList*> get(const std::string& version) {
        auto found = m_lists.find(version);
        if (found == m_lists.end()) {
            const std::string name = file_list_name(version);
            auto text = m_store.read_small(name);
            if (!text) return fail("The store's " + name + " cannot be read: " + text.error());
            std::optional<FileList> list;
            if (*text) {
                auto parsed = parse_file_list(**text, name);
                if (parsed) list = std::move(*parsed);
            }
            // An absent or damaged list is stored as well, so the next step that names this
            // version does not read the store again.
            found = m_lists.emplace(version, std::move(list)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

private:
    const StoreReader& m_store;
    std::map<std::string, std::optional<FileList>> m_lists;
};

std::string sha256_hex(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    return to_hex(sha.finish());
}

// A missing expiry or signature is written as null instead of being left out, so the line has the
// same keys for every catalogue.
Json catalogue_line(const WrittenCatalogue& written, const Json& document) {
    return {{"step", "catalogue"},
            {"name", std::string(catalogue_name)},
            {members::latest_version, text_member(document, members::latest_version)},
            {members::current_base, text_member(document, members::current_base)},
            {members::revision, written.stamp.revision},
            {members::expires, written.stamp.expires ? Json(*written.stamp.expires) : Json(nullptr)},
            {"signature", written.signature ? Json(*written.signature) : Json(nullptr)}};
}

}  // namespace

Result<std::optional<std::string>> signing_refusal(const StoreReader& store, const std::optional<std::string>& catalogue_text,
                                                   const CatalogueSigning& signing) {
    // Whether the store was signed is settled first, because that refusal applies even when there
    // is no catalogue text to stamp.
    auto was_signed = store_was_signed(store, catalogue_text);
    if (!was_signed) return was_signed.failure();
    if (auto refusal = unsigned_refusal(*was_signed, signing, store.describe())) return refusal;
    if (!catalogue_text) return std::optional<std::string>();
    auto document = parse_json(*catalogue_text);
    if (!document) return std::optional<std::string>("The store's catalogue cannot be read: " + document.error());
    // A trial run of the stamp: its value is dropped and only its error counts, so a bad revision
    // or expiry shows up before the command has written anything.
    auto stamp = next_stamp({&*document, signing.expires_in_days, signing.now});
    if (!stamp) return std::optional<std::string>(stamp.error());
    return std::optional<std::string>();
}

Result<CatalogueFacts> missing_facts(const WritableStore& store, const Json& document) {
    CatalogueFacts facts;
    FileLists lists(store);
    const auto versions = document.find(members::versions);
    // Without a versions array the facts stay empty; not even the latest version's side file is
    // looked up.
    if (versions == document.end() || !versions->is_array()) return facts;
    // The latest version goes in first, so its side file is described even when no step names it.
    std::vector<std::string> named{text_member(document, members::latest_version)};
    for (const Json& step : *versions) {
        if (!step.is_object()) continue;
        named.push_back(text_member(step, members::version));
        const std::string archive = step_archive(step);
        // One missing member of the two is enough to look the archive up, and an archive already
        // found for another step is not read twice. One the store lacks gets no entry and does not
        // stop the command.
        if ((!has(step, members::size) || !has(step, members::sha256)) && !facts.archives.count(archive)) {
            auto found = store.file_facts(archive);
            if (!found) return found.failure();
            if (*found) facts.archives[archive] = **found;
        }
        // This skips the growth only; the step's version is already in `named` and its archive
        // already handled above.
        if (has(step, members::growth)) continue;
        auto after = lists.get(text_member(step, members::version));
        if (!after) return after.failure();
        if (!*after) continue;
        // A base is counted whole: a fresh installation takes it too.
        const bool base = text_member(step, members::type) == members::base_type;
        // Stays null for a base. For a patch from 1.0 to 1.1 it points to the list of 1.0, and
        // without that list the step gets no growth instead of one counted as if nothing were
        // installed.
        const FileList* before = nullptr;
        if (!base) {
            auto from = lists.get(text_member(step, members::previous_version));
            if (!from) return from.failure();
            if (!*from) continue;
            before = *from;
        }
        facts.growth[step_key(step)] = step_growth(before, **after);
    }
    const auto described = document.find(members::file_lists);
    for (const std::string& version : named) {
        // A version is often named twice, as the latest and by its own step; the count check reads
        // and hashes its side file once.
        if (version.empty() || facts.file_lists.count(version)) continue;
        if (described != document.end() && described->is_object() && described->contains(version)) continue;
        auto text = store.read_small(file_list_name(version));
        if (!text) return fail("The store's " + file_list_name(version) + " cannot be read: " + text.error());
        if (*text) facts.file_lists[version] = {(*text)->size(), sha256_hex(**text)};
    }
    return facts;
}

Result<WrittenCatalogue> publish_catalogue(const WritableStore& store, const CatalogueWrite& write,
                                           const CatalogueSigning& signing, const std::filesystem::path& scratch,
                                           Reporter& reporter) {
    Json document = write.document;
    if (write.members == CheckingMembers::Complete) {
        auto facts = missing_facts(store, write.document);
        if (!facts) return facts.failure();
        document = with_members(write.document, *facts);
    }
    // `expected` is the catalogue the command read, passed on beside the new document. A null last
    // argument means that no other catalogue is given to follow.
    auto written = write_catalogue(store, write.expected, document, signing, scratch,
                                   write.follows ? &*write.follows : nullptr);
    if (!written) return written.failure();
    if (written->signature) {
        reporter.step({{"step", "signature"}, {"name", *written->signature},
                       {"result", written->signature_was_there ? "already there" : "created"}},
                      "Signed " + std::string(catalogue_name) + ": " + *written->signature +
                          (written->signature_was_there ? " (already there, from an interrupted run)" : ""));
    }
    std::string text = "Published " + std::string(catalogue_name) + ": latestVersion " +
                       text_member(document, members::latest_version) + ", currentBase " +
                       text_member(document, members::current_base) + ", revision " +
                       std::to_string(written->stamp.revision);
    if (written->stamp.expires) text += ", expires " + *written->stamp.expires;
    text += written->signature ? ", signed" : ", not signed";
    reporter.step(catalogue_line(*written, document), text);
    return written;
}

std::string signing_summary(const CatalogueSigning& signing) {
    // The note needs both a missing key and the explicit request; with a key at hand the text is
    // empty even if unsigned writing was asked for.
    return !signing.key && signing.unsigned_request == UnsignedRequest::Yes ? std::string(unsigned_note) : std::string();
}

}  // namespace orlix::publish
