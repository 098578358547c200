#include "tools/publish/commands/upload.hpp"

#include <set>
#include <system_error>

#include "platform/files.hpp"
#include "tools/publish/stores/store_lock.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

std::string utf8_text(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

Exit run_upload(const UploadRequest& request, const WritableStore& store, Reporter& reporter) {
    const std::string last_name = utf8_text(request.last.filename());
    std::set<std::string> names{last_name};
    for (const fs::path& file : request.files) {
        if (!names.insert(request.prefix + utf8_text(file.filename())).second) {
            return failed(reporter, "Two files would be uploaded as " + request.prefix + utf8_text(file.filename()) + ".");
        }
    }
    auto lock = StoreLock::take(store);
    if (!lock) return failed(reporter, lock.error());
    auto expected = store.read_small(last_name);
    if (!expected) return failed(reporter, "The store's " + last_name + " cannot be read: " + expected.error());
    auto last_text = platform::read_file_up_to(request.last, small_file_limit + 1);
    if (!last_text) return failed(reporter, "The file " + utf8_text(request.last) + " cannot be read: " + last_text.error());
    if (last_text->size() > small_file_limit) return failed(reporter, "The file " + utf8_text(request.last) + " is larger than 64 MiB.");

    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    ScratchGuard guard(store);
    std::size_t created = 0;
    for (const fs::path& file : request.files) {
        const std::string name = request.prefix + utf8_text(file.filename());
        // The store takes the file it publishes (a directory store moves it).
        const fs::path staged = *scratch / "upload";
        std::error_code error;
        fs::remove(staged, error);
        fs::copy_file(file, staged, error);
        if (error) return failed(reporter, "The file " + utf8_text(file) + " cannot be read: " + error.message());
        const auto size = fs::file_size(staged, error);
        if (error) return failed(reporter, "The file " + utf8_text(file) + " cannot be read: " + error.message());
        auto published = store.publish_new(staged, name);
        if (!published) return failed(reporter, published.error());
        bool made = *published == platform::Created::Yes;
        if (!made) {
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
        created += made ? 1 : 0;
        reporter.step({{"step", "publish"}, {"name", name}, {"result", made ? "created" : "already there"}},
                      "Published " + name + (made ? "" : " (already there, identical)"));
    }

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
