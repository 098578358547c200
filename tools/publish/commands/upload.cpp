/*
 * Puts local files into a store one at a time and writes one last file when they are all in place.
 * Names are worked out and checked first, so a bad or doubled name ends the run before the lock is
 * taken. Under the lock the store's present text of the last file is read and kept, to be compared
 * and handed to replace_small at the end. Each file then takes the same road through one scratch
 * path: copied, published, compared if the name was taken, measured in the store. A stop on the
 * way leaves the files already published where they are.
 */
#include "tools/publish/commands/upload.hpp"

#include <set>
#include <system_error>
#include <vector>

#include "base/utf8_path.hpp"
#include "platform/files.hpp"
#include "tools/publish/stores/store_lock.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// A file goes into the store under its own name exactly, which a name without
// UTF-8 text (a lone surrogate on Windows) does not have.
std::string not_utf8_text(const fs::path& file) {
    // The lossy form, since the exact conversion is the one that failed.
    return "The name of the file " + path_to_utf8_lossy(file) + " is not UTF-8.";
}

}  // namespace

Exit run_upload(const UploadRequest& request, const WritableStore& store, Reporter& reporter) {
    const auto last = path_to_utf8(request.last.filename());
    if (!last) return failed(reporter, not_utf8_text(request.last));
    const std::string& last_name = *last;
    // Starts with the last file's name, so a FILE that would land on that same root name is caught
    // as a double too.
    std::set<std::string> names{last_name};
    if (!is_store_name(last_name)) return failed(reporter, outside_store_text(last_name));
    std::vector<std::string> upload_names;
    for (const fs::path& file : request.files) {
        const auto own_name = path_to_utf8(file.filename());
        if (!own_name) return failed(reporter, not_utf8_text(file));
        // Only the file's own name counts, not its folder: a/game.zip and b/game.zip with the
        // prefix "v2/" both become v2/game.zip, and the second is turned down.
        const std::string name = request.prefix + *own_name;
        if (!is_store_name(name)) return failed(reporter, outside_store_text(name));
        if (!names.insert(name).second) return failed(reporter, "Two files would be uploaded as " + name + ".");
        upload_names.push_back(name);
    }
    auto lock = StoreLock::take(store);
    if (!lock) return failed(reporter, lock.error());
    // An empty optional means the store has no such file yet, which later decides between
    // "created" and "replaced".
    auto expected = store.read_small(last_name);
    if (!expected) return failed(reporter, "The store's " + last_name + " cannot be read: " + expected.error());
    // Asks for one byte more than the limit, so that a file over it shows as too large instead of
    // arriving cut short. Reading it here also means an unreadable last file stops the run before
    // anything is published.
    auto last_text = platform::read_file_up_to(request.last, small_file_limit + 1);
    if (!last_text) return failed(reporter, "The file " + path_to_utf8_lossy(request.last) + " cannot be read: " + last_text.error());
    if (last_text->size() > small_file_limit) {
        return failed(reporter, "The file " + path_to_utf8_lossy(request.last) + " is larger than 64 MiB.");
    }

    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    // Declared after the lock, so on each way out it ends before the lock does.
    ScratchGuard guard(store);
    std::size_t created = 0;
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        const fs::path& file = request.files[i];
        const std::string& name = upload_names[i];
        // The store takes the file it publishes (a directory store moves it).
        const fs::path staged = *scratch / "upload";
        std::error_code error;
        // The path is shared by all files, and copy_file refuses a target that exists. The error
        // of this call needs no look: a leftover that stayed would make the copy fail.
        fs::remove(staged, error);
        fs::copy_file(file, staged, error);
        if (error) return failed(reporter, "The file " + path_to_utf8_lossy(file) + " cannot be read: " + error.message());
        // Measured before publishing, because the staged file may be gone afterwards.
        const auto size = fs::file_size(staged, error);
        if (error) return failed(reporter, "The file " + path_to_utf8_lossy(file) + " cannot be read: " + error.message());
        auto published = store.publish_new(staged, name);
        if (!published) return failed(reporter, published.error());
        bool made = *published == platform::Created::Yes;
        if (!made) {
            // Counts on publish_new leaving the staged file in place when it created nothing.
            auto same = store.same_as_local(staged, name);
            if (!same) return failed(reporter, same.error());
            if (!*same) {
                const std::string why = "The store's " + name + " is already published with other bytes; a published "
                                        "file is never replaced (publish under a new version). " + last_name +
                                        " was not changed.";
                reporter.problem({{"step", "refused"}, {"reason", why}}, why);
                return finish(reporter, Exit::Refused, "refused", "Nothing more was uploaded.");
            }
        }
        auto there = store.size_of(name);
        if (!there) return failed(reporter, there.error());
        if (!*there || **there != size) {
            return failed(reporter, "The store's " + name + " is not the " + std::to_string(size) + " bytes uploaded; " +
                                        last_name + " was not changed.");
        }
        // With three files of which one was already there, the closing line says 2 of 3.
        created += made ? 1 : 0;
        reporter.step({{"step", "publish"}, {"name", name}, {"result", made ? "created" : "already there"}},
                      "Published " + name + (made ? "" : " (already there, identical)"));
    }

    // A missing file equals no text, not even an empty one, so it is still written when the local
    // file is empty.
    if (*expected == *last_text) {
        reporter.step({{"step", "last"}, {"name", last_name}, {"result", "already there"}},
                      "Published " + last_name + " (already there, identical)");
        return finish(reporter, Exit::Done, "ok", "Everything was already in the store.");
    }
    if (auto replaced = store.replace_small(last_name, *expected, *last_text); !replaced) {
        return failed(reporter, replaced.error());
    }
    reporter.step({{"step", "last"}, {"name", last_name}, {"result", *expected ? "replaced" : "created"}},
                  "Published " + last_name + " last");
    return finish(reporter, Exit::Done, "ok",
                  "Uploaded " + std::to_string(created) + " of " + std::to_string(request.files.size()) + " files, then " +
                      last_name + ".");
}

}  // namespace orlix::publish
