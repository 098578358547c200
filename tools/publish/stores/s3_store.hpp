#pragma once
// A store in an S3-compatible bucket, s3://bucket/prefix: the same tree as a
// directory store, the same order and the same refusals (tools/publish/README.md,
// "S3 stores").
//   - Archives and side files are created only where there is no object
//     (If-None-Match: *), with their SHA-256 in x-amz-meta-sha256; one above
//     the part size goes up in parts, each with its Content-MD5, and an
//     interrupted upload of the same bytes resumes from the parts already
//     there. Every object is checked (size, SHA-256) after it landed.
//   - The catalogue (and the last file of `upload`) is replaced only over the
//     bytes the push read: the step from them is taken by creating the object
//     ".revisions/<name>/<r>-<sha256 of those bytes>" (create-only, holding
//     the new text; r is the revision the new catalogue carries, 0 for other
//     files) before the file itself is written. The revision is the body's
//     alone. A catalogue's step whose writer stopped before writing it is
//     completed by the next writer when every archive it offers is still
//     there; otherwise it is abandoned and the next name from the same bytes
//     ("…-2", "…-3") is taken (replace_small).
//   - publish.lock and the revision objects are never cached; archives and
//     side files are immutable for a year; the catalogue (and the last file
//     of `upload`) for 60 s at most.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "tools/publish/stores/s3_client.hpp"
#include "tools/publish/stores/store.hpp"
#include "tools/publish/stores/temp_tree.hpp"

namespace orlix::publish {

inline constexpr const char* immutable_cache = "public, max-age=31536000, immutable";
inline constexpr const char* catalogue_cache = "public, max-age=60, must-revalidate";
inline constexpr const char* never_cache = "no-store";

// What a store tells while it uploads (each part of an upload in parts).
using StoreSteps = std::function<void(const Json& line, const std::string& text)>;

class S3Store final : public WritableStore {
public:
    S3Store(S3Config config, net::ClientOptions options, StoreSteps steps = {});

    Result<std::optional<std::string>> read_small(std::string_view name) const override;
    std::string describe() const override;
    Result<std::optional<std::uint64_t>> size_of(std::string_view name) const override;
    Result<std::filesystem::path> local_archive(std::string_view name) const override;
    Result<std::filesystem::path> make_scratch() const override;
    void remove_scratch() const override;
    Result<platform::Created> publish_new(const std::filesystem::path& local, std::string_view name) const override;
    Result<bool> same_as_local(const std::filesystem::path& local, std::string_view name) const override;
    Status replace_catalogue(const std::optional<std::string>& expected, std::string_view text) const override;
    Status replace_small(std::string_view name, const std::optional<std::string>& expected,
                         std::string_view text) const override;
    Result<platform::Created> create_lock(std::string_view record) const override;
    void remove_lock() const override;
    std::string lock_location() const override;

    // A server-side copy of `from` to `to`, never over an existing object.
    Result<SecondName> copy_new(std::string_view from, std::string_view to) const override;
    // DELETE; an object already gone (404) is no failure.
    Status remove_file(std::string_view name) const override;
    // ListObjectsV2 below the folder `prefix`, every page, keys url-encoded
    // on the way so any name survives the XML.
    Result<std::optional<std::vector<std::string>>> list_names(std::string_view prefix) const override;
    // HEAD: the size and x-amz-meta-sha256 the upload stored; an object
    // without that metadata (uploaded by other means) is fetched and hashed.
    Result<std::optional<FileFacts>> file_facts(std::string_view name) const override;

    // The store's names among a listing's keys: those below `root` ("" or
    // "a/b", the store's prefix), without it; folder markers (keys ending in
    // "/") and the store's own bookkeeping (.revisions/, .uploads/) are no
    // files of the tree, as a directory store leaves out its scratch folder.
    static std::vector<std::string> store_names(std::vector<std::string> keys, std::string_view root);

    // The object holding the step of `name` to `revision` from the bytes
    // whose SHA-256 is `previous_sha256`; after `attempt` - 1 abandoned ones.
    static std::string step_name(std::string_view name, std::uint64_t revision, std::string_view previous_sha256,
                                 unsigned attempt = 1);
    // The most steps from the same bytes a writer tries.
    static constexpr unsigned max_step_attempts = 20;

private:
    struct Local {
        std::uint64_t size = 0;
        std::string sha256;
    };
    Result<Local> describe_local(const std::filesystem::path& local) const;
    Result<platform::Created> put_whole(const std::filesystem::path& local, std::string_view name, const Local& facts) const;
    Result<platform::Created> put_in_parts(const std::filesystem::path& local, std::string_view name, const Local& facts) const;
    Status check_landed(std::string_view name, const Local& facts) const;
    Headers object_headers(std::string_view name, const std::string& sha256) const;
    // Whether a step holding `text` for `name` may be completed: none when
    // it may; the first archive it offers that the store lacks (names below
    // the catalogue's folder); "" when the text is no catalogue.
    Result<std::optional<std::string>> missing_archive(std::string_view name, const std::string& text) const;

    // The local directory of this store object, made when first needed.
    Result<std::filesystem::path> scratch() const;

    S3Client m_client;
    StoreSteps m_steps;
    // The push's local files and the archives fetched for the proof, in a
    // directory nobody else can enter; only what this object fetched itself
    // is taken from there.
    mutable std::optional<TempTree> m_scratch;
    mutable std::set<std::string> m_fetched;
};

// The HTTP client's options for the store: the launcher's settings.
Result<std::unique_ptr<S3Store>> open_s3_store(std::string_view location, const EnvironmentLookup& environment,
                                               const Settings& settings, StoreSteps steps = {});

}  // namespace orlix::publish
