#pragma once
// A content store as the tool reads and writes it. Names are relative to the
// store root with "/" between components: "version-history.json",
// "windows/<version>.<base|patch>.zip", "files/<version>.txt". A directory
// or an S3 bucket (s3_store.hpp), whose conditional writes give the same
// guarantees.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/settings.hpp"
#include "platform/exclusive_file.hpp"
#include "tools/publish/rules/catalogue_members.hpp"
#include "tools/publish/rules/store_names.hpp"

namespace orlix::publish {

inline constexpr std::string_view catalogue_name = "version-history.json";
inline constexpr std::string_view lock_name = "publish.lock";
inline constexpr std::string_view scratch_name = ".publish-tmp";

// How copy_new gave a file its second name: one file with two names, or a
// second file with the same bytes (where no link can be made, and on a
// server), or not at all because the name was taken.
enum class SecondName { Linked, Copied, AlreadyExists };

// Side files and the catalogue are small; anything larger is not read whole.
inline constexpr std::size_t small_file_limit = 64u << 20;

class StoreReader {
public:
    virtual ~StoreReader() = default;
    // The whole file, or none when the store has no such file. Fails with the
    // system's or the HTTP client's text.
    virtual Result<std::optional<std::string>> read_small(std::string_view name) const = 0;
    virtual std::string describe() const = 0;
    // The file's size, or none when it is missing.
    virtual Result<std::optional<std::uint64_t>> size_of(std::string_view name) const = 0;
    // The names of the files below `prefix` (a folder name ending in "/", or
    // "" for all), sorted; none when the store cannot list (an https:// one).
    virtual Result<std::optional<std::vector<std::string>>> list_names(std::string_view prefix) const;
};

class WritableStore : public StoreReader {
public:
    // A local file holding the archive, for the proof to install from.
    virtual Result<std::filesystem::path> local_archive(std::string_view name) const = 0;
    // A local directory for the push's temporary files, emptied first.
    virtual Result<std::filesystem::path> make_scratch() const = 0;
    virtual void remove_scratch() const = 0;
    // Publishes the finished local file under `name`, never over an existing
    // file: AlreadyExists leaves the store as it was (and `local` in place).
    virtual Result<platform::Created> publish_new(const std::filesystem::path& local, std::string_view name) const = 0;
    // Whether the store's `name` holds what `local` holds (a re-run's file
    // already published); false when it differs or is missing.
    virtual Result<bool> same_as_local(const std::filesystem::path& local, std::string_view name) const = 0;
    // Replaces the catalogue only while it still holds `expected` (none: while
    // it is missing). Fails with catalogue_changed_text otherwise.
    virtual Status replace_catalogue(const std::optional<std::string>& expected, std::string_view text) const = 0;
    // The same for any small file at the store's root or below (the release's
    // update.json); fails with file_changed_text.
    virtual Status replace_small(std::string_view name, const std::optional<std::string>& expected,
                                 std::string_view text) const = 0;
    // Gives the file `from` a second name `to` without rebuilding its bytes (a
    // hard link, a copy where links are impossible, a copy on the server's
    // side), never over an existing file: AlreadyExists leaves `to` as it was.
    virtual Result<SecondName> copy_new(std::string_view from, std::string_view to) const = 0;
    // Deletes a file; one already gone is no failure. A store that does not
    // override it refuses.
    virtual Status remove_file(std::string_view name) const;
    // A stored file's size and SHA-256, or none when it is missing: hashed
    // from its local copy, unless the store keeps the digest beside it.
    virtual Result<std::optional<FileFacts>> file_facts(std::string_view name) const;
    // The lock file: made only when there is none. AlreadyExists leaves it.
    virtual Result<platform::Created> create_lock(std::string_view record) const = 0;
    virtual void remove_lock() const = 0;
    virtual std::string lock_location() const = 0;
};

// Removes the store's scratch directory when the command leaves, whichever way.
class ScratchGuard {
public:
    explicit ScratchGuard(const WritableStore& store) : m_store(store) {}
    ~ScratchGuard() { m_store.remove_scratch(); }
    ScratchGuard(const ScratchGuard&) = delete;
    ScratchGuard& operator=(const ScratchGuard&) = delete;

private:
    const WritableStore& m_store;
};

inline constexpr const char* catalogue_changed_text =
    "The store's catalogue changed while the push ran; nothing was replaced. Push again.";

// "The store's <name> changed while the upload ran; nothing was replaced. Upload again.",
// or catalogue_changed_text for a catalogue (the store's or a channel's).
std::string file_changed_text(std::string_view name);

enum class Slash { Encoded, Kept };

// Unreserved characters (letters, digits, "-._~") as they are, every other
// byte %XX: a store's file name in an address, S3's path and query text.
std::string percent_encoded(std::string_view text, Slash slash);

// True when both local files can be read and hold the same bytes.
bool same_local_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

class DirectoryStore final : public WritableStore {
public:
    explicit DirectoryStore(std::filesystem::path root) : m_root(std::move(root)) {}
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
    Result<SecondName> copy_new(std::string_view from, std::string_view to) const override;
    Status remove_file(std::string_view name) const override;
    Result<std::optional<std::vector<std::string>>> list_names(std::string_view prefix) const override;
    Result<platform::Created> create_lock(std::string_view record) const override;
    void remove_lock() const override;
    std::string lock_location() const override;

    std::filesystem::path path_of(std::string_view name) const;

private:
    // path_of for a name that stays inside the store; fails with outside_store_text.
    Result<std::filesystem::path> checked_path(std::string_view name) const;
    std::filesystem::path m_root;
};

// What a store cannot do, for the members other stores do not override.
inline constexpr const char* cannot_list_text = "The store cannot list its files (an https:// address cannot).";

// The store's read-only https:// address: side files and the catalogue are
// fetched with the launcher's HTTP client (its CA file setting included).
std::unique_ptr<StoreReader> make_https_store(std::string url, const Settings& settings);

// Is the location an https:// address?
bool is_https_location(std::string_view location);

}  // namespace orlix::publish
