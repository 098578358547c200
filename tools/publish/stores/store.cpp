/*
 * Reads a store over HTTPS and reads or writes one in a local directory, behind shared reader and
 * writer interfaces. Names are checked before they become a URL or a path under the root, and an
 * absent file is an empty optional rather than a failure. New files in the directory store are
 * finished under another path, flushed and then moved to their name without replacing anything,
 * while an existing small file is replaced only after its live text compared equal to what the
 * caller expected. Base class defaults cover stores that cannot list or delete, and compute size
 * and SHA-256 through the other virtual methods.
 */
#include "tools/publish/stores/store.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "net/client_options.hpp"
#include "net/http_client.hpp"
#include "platform/dir_handle.hpp"
#include "platform/directories.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// The span only views the text, so the string behind it must outlive the call it is passed to.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Read access only. It leaves list_names to the base class, so its listing is the empty optional
// that means "cannot list".
class HttpsStore final : public StoreReader {
public:
    HttpsStore(std::string url, const Settings& settings) : m_url(std::move(url)), m_options(net::client_options(settings)) {
        while (!m_url.empty() && m_url.back() == '/') m_url.pop_back();
        // Set after the settings have filled the options, so they cannot widen the schemes this
        // store uses.
        m_options.schemes = net::Schemes::HttpsOnly;
    }

    // The status decides the result: 404 and 410 mean there is no such file, 200 gives the body,
    // and anything else fails, so a server error is never taken for an absent file. The size limit
    // is handed to the fetch itself.
    Result<std::optional<std::string>> read_small(std::string_view name) const override {
        if (!is_store_name(name)) return fail(outside_store_text(name));
        net::Request request;
        request.url = m_url + "/" + percent_encoded(name, Slash::Kept);
        auto response = net::fetch(request, m_options, small_file_limit);
        if (!response.ok()) return fail(response.error().text);
        const long status = response.value().head.status;
        if (status == 404 || status == 410) return std::optional<std::string>();
        if (status != 200) return fail("The store answered " + std::to_string(status) + " for " + request.url + ".");
        return std::optional<std::string>(std::move(response.value().body));
    }

    std::string describe() const override { return m_url; }

    // Takes the size from the response head alone. The callbacks write to the locals by reference,
    // so status and size are read only after the stream call has returned.
    Result<std::optional<std::uint64_t>> size_of(std::string_view name) const override {
        if (!is_store_name(name)) return fail(outside_store_text(name));
        net::Request request;
        request.url = m_url + "/" + percent_encoded(name, Slash::Kept);
        std::optional<std::uint64_t> size;
        long status = 0;
        net::StreamHandlers handlers;
        handlers.on_head = [&](const net::ResponseHead& head) {
            status = head.status;
            size = head.content_length;
            // Stopping here keeps an archive's body from being downloaded just to learn its
            // length.
            return net::Flow::Stop;
        };
        handlers.on_chunk = [](std::span<const std::uint8_t>) { return net::Flow::Stop; };
        auto head = net::stream(request, m_options, handlers);
        if (!head.ok()) return fail(head.error().text);
        if (status == 404 || status == 410) return std::optional<std::uint64_t>();
        // A 200 without a content length fails too, since an empty optional would tell the caller
        // that the file is absent.
        if (status != 200 || !size) return fail("The store answered " + std::to_string(status) + " without a size for " + request.url + ".");
        return size;
    }

private:
    std::string m_url;
    net::ClientOptions m_options;
};

}  // namespace

std::string file_changed_text(std::string_view name) {
    // A catalogue, the store's own or a channel's, changes under a push.
    const std::string suffix = "/" + std::string(catalogue_name);
    // The suffix starts with "/", so "channel/" plus the catalogue's name matches, while a name
    // that merely ends in the same letters does not. The length test also demands something before
    // that slash.
    if (name == catalogue_name || (name.size() > suffix.size() && name.ends_with(suffix))) return catalogue_changed_text;
    return "The store's " + std::string(name) + " changed while the upload ran; nothing was replaced. Upload again.";
}

// Works byte by byte on the text, so a space becomes "%20" and a UTF-8 "é" (bytes C3 A9) becomes
// "%C3%A9". With Slash::Kept the separators of a name stay as they are; otherwise "/" becomes
// "%2F".
std::string percent_encoded(std::string_view text, Slash slash) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would give a negative index into the digits after the
        // shift.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || (slash == Slash::Kept && byte == '/');
        if (plain) {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

// True only when both files could be read to the end and match. False also covers a missing or
// unreadable file, so it does not prove that the contents differ.
bool same_local_bytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const auto size_a = fs::file_size(a, error);
    if (error) return false;
    const auto size_b = fs::file_size(b, error);
    if (error || size_a != size_b) return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> x(1u << 20), y(1u << 20);
    for (;;) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount()) return false;
        // Both files ended together, as two empty files do at once; a stream that broke off with a
        // read error must not count as the end.
        if (first.gcount() == 0) return !first.bad() && !second.bad();
        if (!std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) return false;
    }
}

// The empty optional says that this store cannot list, which differs from an empty vector, a
// listing that found nothing.
Result<std::optional<std::vector<std::string>>> StoreReader::list_names(std::string_view) const {
    return std::optional<std::vector<std::string>>();
}

// Default for stores without recorded hashes: it asks for the size, gets a local path through
// local_archive and hashes that file in blocks of 1 MiB.
Result<std::optional<FileFacts>> WritableStore::file_facts(std::string_view name) const {
    auto size = size_of(name);
    if (!size) return size.failure();
    if (!*size) return std::optional<FileFacts>();
    auto local = local_archive(name);
    if (!local) return local.failure();
    std::ifstream in(*local, std::ios::binary);
    Sha256 sha;
    std::vector<char> buffer(1u << 20);
    std::uint64_t read = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        sha.update(std::string_view(buffer.data(), got));
        read += got;
    }
    // The bytes hashed must add up to the size reported earlier; a file cut short or grown in
    // between would otherwise get facts that describe neither state.
    if (in.bad() || read != **size) return fail("The store's " + std::string(name) + " cannot be read whole.");
    return std::optional<FileFacts>(FileFacts{read, to_hex(sha.finish())});
}

Status WritableStore::remove_file(std::string_view name) const {
    return fail("The store " + describe() + " cannot delete " + std::string(name) + " yet.");
}

// Does no checking, so callers pass only the fixed names of this store or names that checked_path
// has already accepted.
fs::path DirectoryStore::path_of(std::string_view name) const { return m_root / path_from_utf8(name); }

Result<fs::path> DirectoryStore::checked_path(std::string_view name) const {
    // A drive or a root in the name would replace the store's own (path's operator/).
    const fs::path relative = path_from_utf8(name);
    if (!is_store_name(name) || relative.has_root_name() || relative.has_root_directory()) return fail(outside_store_text(name));
    return m_root / relative;
}

std::string DirectoryStore::describe() const { return path_to_utf8_lossy(m_root); }

Result<std::optional<std::string>> DirectoryStore::read_small(std::string_view name) const {
    auto checked = checked_path(name);
    if (!checked) return checked.failure();
    const fs::path& path = *checked;
    if (platform::path_kind(path, platform::FollowLinks::Yes) == platform::PathKind::Missing) {
        return std::optional<std::string>();
    }
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from a larger one, which is refused instead of being cut.
    auto text = platform::read_file_up_to(path, small_file_limit + 1);
    if (!text) return text.failure();
    if (text->size() > small_file_limit) return fail("The store's " + std::string(name) + " is larger than 64 MiB.");
    return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::uint64_t>> DirectoryStore::size_of(std::string_view name) const {
    auto checked = checked_path(name);
    if (!checked) return checked.failure();
    std::error_code error;
    const auto size = fs::file_size(*checked, error);
    if (!error) return std::optional<std::uint64_t>(size);
    // Only a missing file is reported as absent; other errors fail, so that an unreadable file is
    // not mistaken for a free name.
    if (error == std::errc::no_such_file_or_directory) return std::optional<std::uint64_t>();
    return fail(error.message());
}

// Returns the path of the store's own file, not a copy, so callers must treat it as read-only.
Result<fs::path> DirectoryStore::local_archive(std::string_view name) const {
    auto checked = checked_path(name);
    if (!checked) return checked.failure();
    const fs::path& path = *checked;
    if (platform::path_kind(path, platform::FollowLinks::Yes) != platform::PathKind::File) {
        return fail("The store has no archive " + std::string(name) + ", which its catalogue offers.");
    }
    return path;
}

// Clears what an earlier run left before creating the folder. The pending and copies folders used
// by replace_small and copy_new lie in the same place and go with it.
Result<fs::path> DirectoryStore::make_scratch() const {
    remove_scratch();
    const fs::path scratch = path_of(scratch_name);
    if (auto made = platform::create_directories(scratch); !made) return made.failure();
    return scratch;
}

void DirectoryStore::remove_scratch() const {
    auto root = platform::DirHandle::open(m_root);
    if (root) platform::remove_tree(*root, fs::path(std::string(scratch_name)));
}

// On success the local file itself is moved, so it is gone from its old path. An existing target
// is left untouched and reported as AlreadyExists.
Result<platform::Created> DirectoryStore::publish_new(const fs::path& local, std::string_view name) const {
    auto checked = checked_path(name);
    if (!checked) return checked.failure();
    const fs::path& target = *checked;
    if (auto made = platform::create_directories(target.parent_path()); !made) return made.failure();
    // Flushed before the move, so that after a crash the final name does not stand for data that
    // never reached the disk.
    if (auto flushed = platform::flush_file_to_disk(local); !flushed) return flushed.failure();
    return platform::move_file_no_replace(local, target);
}

Result<bool> DirectoryStore::same_as_local(const fs::path& local, std::string_view name) const {
    auto checked = checked_path(name);
    if (!checked) return checked.failure();
    return same_local_bytes(local, *checked);
}

Status DirectoryStore::replace_catalogue(const std::optional<std::string>& expected, std::string_view text) const {
    auto replaced = replace_small(catalogue_name, expected, text);
    if (!replaced && replaced.error() == file_changed_text(catalogue_name)) return fail(catalogue_changed_text);
    return replaced;
}

// Compares the whole live text with what the caller read earlier. An empty optional means the
// caller saw no file, which is not the same as a file with empty text.
Status DirectoryStore::replace_small(std::string_view name, const std::optional<std::string>& expected,
                                     std::string_view text) const {
    auto live = read_small(name);
    if (!live) return live.failure();
    if (*live != expected) return fail(file_changed_text(name));
    const fs::path target = path_of(name);  // checked by read_small
    if (expected) return platform::replace_file_atomically(target, bytes_of(text));
    // No such file yet: made beside and given its name only if still nobody has.
    const fs::path pending = path_of(std::string(scratch_name) + "/pending/" + std::string(name));
    if (auto made = platform::create_directories(pending.parent_path()); !made) return made;
    std::error_code ignored;
    // A leftover from an interrupted run would make the exclusive creation below refuse.
    fs::remove(pending, ignored);
    auto created = platform::create_file_exclusively(pending, bytes_of(text));
    if (!created) return created.failure();
    auto moved = publish_new(pending, name);
    // Matters when the move did not happen: the pending file is then still there.
    fs::remove(pending, ignored);
    if (!moved) return moved.failure();
    // Someone created the file after read_small found none, so this is the same conflict as a
    // changed text.
    if (*moved == platform::Created::AlreadyExists) return fail(file_changed_text(name));
    return Ok{};
}

// Tries a hard link first and copies only if that fails for a reason other than an existing
// target. Linked names share one file's data, so writing in place through either would change
// both.
Result<SecondName> DirectoryStore::copy_new(std::string_view from, std::string_view to) const {
    auto source_checked = checked_path(from);
    if (!source_checked) return source_checked.failure();
    auto target_checked = checked_path(to);
    if (!target_checked) return target_checked.failure();
    const fs::path& source = *source_checked;
    const fs::path& target = *target_checked;
    // Links are not followed, so a symbolic link as the source is refused.
    if (platform::path_kind(source, platform::FollowLinks::No) != platform::PathKind::File) {
        return fail("The store has no file " + std::string(from) + " to copy.");
    }
    if (auto made = platform::create_directories(target.parent_path()); !made) return made.failure();
    // libstdc++ makes the link with link() on Linux and CreateHardLinkW on
    // Windows, whose ERROR_ALREADY_EXISTS it reports as file_exists.
    std::error_code error;
    fs::create_hard_link(source, target, error);
    if (!error) return SecondName::Linked;
    if (error == std::errc::file_exists) return SecondName::AlreadyExists;
    // No link possible (a FAT or exFAT drive under Windows, a source on
    // another device, a file at its system's link limit): a copy, finished
    // beside and given its name the way every new file is, told as a copy.
    const fs::path pending = path_of(std::string(scratch_name) + "/copies/" + std::string(to));
    if (auto made = platform::create_directories(pending.parent_path()); !made) return made.failure();
    // copy_file without options refuses an existing destination, so an old pending copy has to go
    // first.
    fs::remove(pending, error);
    if (!fs::copy_file(source, pending, error)) return fail(error.message() + " (copying " + std::string(from) + ")");
    auto moved = publish_new(pending, to);
    fs::remove(pending, error);
    if (!moved) return moved.failure();
    // The target may have appeared since the link was tried; the move then leaves it alone and the
    // result says so.
    return *moved == platform::Created::Yes ? SecondName::Copied : SecondName::AlreadyExists;
}

// Deleting a name that is already gone counts as success, so a repeated call does no harm.
Status DirectoryStore::remove_file(std::string_view name) const {
    auto checked = checked_path(name);
    if (!checked) return checked.failure();
    std::error_code error;
    fs::remove(*checked, error);
    if (error && error != std::errc::no_such_file_or_directory) return fail(error.message() + " (" + std::string(name) + ")");
    return Ok{};
}

// The prefix names a folder, not a run of characters: "a/b" and "a/b/" both list what lies below
// a/b, and "a/bc" is not included. Returned names are relative to the store's root, not to that
// folder.
Result<std::optional<std::vector<std::string>>> DirectoryStore::list_names(std::string_view prefix) const {
    std::vector<std::string> names;
    std::string_view folder = prefix;
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    fs::path top = m_root;
    if (!folder.empty()) {
        auto checked = checked_path(folder);
        if (!checked) return checked.failure();
        top = *checked;
    }
    // A folder that does not exist gives an empty list, since the empty optional is kept for
    // stores that cannot list.
    if (platform::path_kind(top, platform::FollowLinks::No) != platform::PathKind::Directory) {
        return std::optional<std::vector<std::string>>(std::move(names));
    }
    std::error_code error;
    // An error from opening or advancing the iterator ends the loop and is reported after it, so a
    // partial listing is not returned as complete. Linked directories are not entered.
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        // Names are "/"-separated on every system; a name without UTF-8 text
        // (a lone surrogate on Windows) is none the store could have written.
        const fs::path relative(it->path().lexically_relative(m_root).generic_string<fs::path::value_type>());
        auto name = path_to_utf8(relative);
        if (!name) return fail(std::make_error_code(std::errc::illegal_byte_sequence).message() + " (listing " + describe() + ")");
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test that leaves out the scratch folder's contents.
        if (name->rfind(scratch_name, 0) == 0) continue;
        names.push_back(std::move(*name));
    }
    if (error) return fail(error.message() + " (listing " + describe() + ")");
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return std::optional<std::vector<std::string>>(std::move(names));
}

// The root is made first because a new store may not have its directory yet. Exclusive creation
// lets only one of several writers obtain the lock.
Result<platform::Created> DirectoryStore::create_lock(std::string_view record) const {
    if (auto made = platform::create_directories(m_root); !made) return made.failure();
    return platform::create_file_exclusively(path_of(lock_name), bytes_of(record));
}

// Deletes the lock without looking at its record, so only the writer that created it may call
// this. A failure is not reported.
void DirectoryStore::remove_lock() const {
    std::error_code ignored;
    fs::remove(path_of(lock_name), ignored);
}

std::string DirectoryStore::lock_location() const { return path_to_utf8_lossy(path_of(lock_name)); }

std::unique_ptr<StoreReader> make_https_store(std::string url, const Settings& settings) {
    return std::make_unique<HttpsStore>(std::move(url), settings);
}

// The comparison is case-sensitive, and text shorter than the eight characters simply does not
// match.
bool is_https_location(std::string_view location) { return location.substr(0, 8) == "https://"; }

}  // namespace orlix::publish
