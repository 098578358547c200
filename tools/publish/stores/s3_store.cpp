/*
 * Keeps a publishing store in an S3 bucket, with each operation built from a few signed requests
 * whose status decides the outcome. Archives are written once: publish_new hashes the file, looks
 * for the name, sends the bytes whole or in parts and checks what landed. Files that change go
 * through replace_small, which first creates a step object that a single writer can create and
 * then writes the file. Downloads land in a scratch directory, which shares its lifetime with the
 * list of names already fetched. Missing objects are mostly told apart from failures by an empty
 * optional.
 */
#include "tools/publish/stores/s3_store.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "net/client_options.hpp"
#include "platform/exclusive_file.hpp"
#include "commands/updater/catalogue_members.hpp"
#include "tools/publish/rules/catalogue_members.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/rules/md5.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using net::Method;

// replace_small names a step by this digest of the bytes it replaces.
std::string sha256_hex(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    const auto digest = sha.finish();
    return to_hex(digest);
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The type is fixed when an object is uploaded, from its name alone. Names with no known ending,
// other than the lock, are sent as plain bytes.
std::string content_type(std::string_view name) {
    if (ends_with(name, ".zip")) return "application/zip";
    if (ends_with(name, ".json")) return "application/json";
    if (ends_with(name, ".txt") || ends_with(name, ".minisig") || name == lock_name) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// The revision a catalogue's text carries itself, 0 for other files and a
// catalogue without one: the first part of its step's name.
std::uint64_t body_revision(std::string_view text) {
    auto document = parse_json(text);
    if (!document || !document->is_object()) return 0;
    // Two layers: the call itself can fail, and a catalogue can be without a revision. Both give
    // 0, like text that is not a JSON object.
    auto revision = catalogue_revision(*document);
    return revision && *revision ? **revision : 0;
}

}  // namespace

// steps may be an empty function, so each report tests m_steps before calling it.
S3Store::S3Store(S3Config config, net::ClientOptions options, StoreSteps steps)
    : m_client(std::move(config), std::move(options)), m_steps(std::move(steps)) {}

// Made at the first need and then shared by later calls, until remove_scratch drops it.
Result<fs::path> S3Store::scratch() const {
    if (!m_scratch) {
        auto made = TempTree::make("orlix-publish-s3-");
        if (!made) return made.failure();
        m_scratch.emplace(std::move(*made));
    }
    return m_scratch->path();
}

// Revision 7 of "beta/list.json" gives ".revisions/beta/list.json/7-" and the SHA-256 of the bytes
// it replaces; the second attempt adds "-2". The first attempt has no suffix. Names below
// ".revisions/" are left out of listings by store_names.
std::string S3Store::step_name(std::string_view name, std::uint64_t revision, std::string_view previous_sha256,
                               unsigned attempt) {
    std::string step = ".revisions/" + std::string(name) + "/" + std::to_string(revision) + "-" + std::string(previous_sha256);
    if (attempt > 1) step += "-" + std::to_string(attempt);
    return step;
}

std::string S3Store::describe() const { return s3_address(m_client.config()); }

std::string S3Store::lock_location() const { return m_client.address_of(lock_name); }

// Three outcomes: a failure, an empty optional for 404, or the bytes. An object of no bytes is
// thus not taken for a missing one.
Result<std::optional<std::string>> S3Store::read_small(std::string_view name) const {
    auto reply = m_client.send(Method::Get, name, "", {});
    if (!reply) return reply.failure();
    if (reply->status == 404) return std::optional<std::string>();
    if (reply->status != 200) return fail(m_client.answer_text(*reply, "GET", name));
    return std::optional<std::string>(std::move(reply->body));
}

// Asks with HEAD, so no body is sent. As in read_small a 404 is an empty optional, and callers
// must test both layers: "*there" says whether the object exists, not how large it is.
Result<std::optional<std::uint64_t>> S3Store::size_of(std::string_view name) const {
    auto reply = m_client.send(Method::Head, name, "", {});
    if (!reply) return reply.failure();
    if (reply->status == 404) return std::optional<std::uint64_t>();
    if (reply->status != 200) return fail(m_client.answer_text(*reply, "HEAD", name));
    if (!reply->content_length) {
        return fail("The store answered HEAD " + m_client.address_of(name) +
                    " without a size it can be held to (Content-Length missing, not a number or longer than 19 digits).");
    }
    return std::optional<std::uint64_t>(*reply->content_length);
}

Result<std::optional<FileFacts>> S3Store::file_facts(std::string_view name) const {
    auto reply = m_client.send(Method::Head, name, "", {});
    if (!reply) return reply.failure();
    if (reply->status == 404) return std::optional<FileFacts>();
    const auto length = reply->header("content-length");
    if (reply->status != 200 || !length || length->empty() || length->find_first_not_of("0123456789") != std::string::npos) {
        return fail(m_client.answer_text(*reply, "HEAD", name));
    }
    const auto stored = reply->header("x-amz-meta-sha256");
    // The SHA-256 from the upload saves a download. Objects put there by other means may lack it
    // or hold something else under that name; anything but 64 lower-case hex digits goes to the
    // base class's way instead.
    if (stored && stored->size() == 64 && stored->find_first_not_of("0123456789abcdef") == std::string::npos) {
        return std::optional<FileFacts>(FileFacts{std::stoull(*length), *stored});
    }
    return WritableStore::file_facts(name);
}

Result<fs::path> S3Store::make_scratch() const {
    // A fresh directory each time: nothing of an earlier run is taken.
    remove_scratch();
    return scratch();
}

// Both go together: with the names kept and the directory gone, local_archive would return paths
// to files that no longer exist.
void S3Store::remove_scratch() const {
    m_fetched.clear();
    m_scratch.reset();
}

// Fetches an archive once per scratch directory and returns the path of the copy. The name becomes
// part of a local path, so it must be a store name before anything is made on disk.
Result<fs::path> S3Store::local_archive(std::string_view name) const {
    if (!is_store_name(name)) return fail(outside_store_text(name));
    auto dir = scratch();
    if (!dir) return dir.failure();
    const fs::path path = *dir / "store" / path_from_utf8(name);
    std::error_code error;
    if (m_fetched.count(std::string(name))) return path;
    fs::create_directories(path.parent_path(), error);
    if (error) return fail("The temporary directory " + path_to_utf8_lossy(path.parent_path()) + " cannot be made: " + error.message());
    fs::remove(path, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fail("The local copy " + path_to_utf8_lossy(path) + " cannot be made.");
    Sha256 sha;
    // The digest is taken from the chunks as they pass, so the file need not be read again. A
    // false result tells the client that the disk took no more.
    auto reply = m_client.get_streamed(name, [&](std::span<const std::uint8_t> chunk) {
        sha.update(chunk);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        return static_cast<bool>(out);
    });
    // Closing flushes the last bytes, so the test of out below also sees a disk that filled up at
    // the very end. It also has to come before drop, since Windows does not remove an open file.
    out.close();
    const auto drop = [&] { fs::remove(path, error); };
    // The comma runs drop first and then returns the failure, so that no partial copy stays
    // behind.
    if (!reply) return drop(), reply.failure();
    if (reply->status == 404) return drop(), fail("The store has no archive " + std::string(name) + ", which its catalogue offers.");
    if (reply->status != 200) return drop(), fail(m_client.answer_text(*reply, "GET", name));
    if (!out) return drop(), fail("The local copy " + path_to_utf8_lossy(path) + " cannot be written.");
    const auto digest = sha.finish();
    const auto stored = reply->header("x-amz-meta-sha256");
    // Compared only where the object carries the metadata; one uploaded by other means may have
    // none.
    if (stored && *stored != to_hex(digest)) {
        drop();
        return fail("The store's " + m_client.address_of(name) + " does not hold the bytes its SHA-256 (x-amz-meta-sha256) names.");
    }
    // Noted only after the checks above, so a failed fetch is tried again at the next call.
    m_fetched.insert(std::string(name));
    return path;
}

// Gives the size and SHA-256 that the uploads and comparisons work with, reading 1 MiB at a time
// so that large archives need little memory.
Result<S3Store::Local> S3Store::describe_local(const fs::path& local) const {
    std::ifstream in(local, std::ios::binary);
    if (!in) return fail("The file " + path_to_utf8_lossy(local) + " cannot be read.");
    Local facts;
    Sha256 sha;
    std::vector<char> buffer(1u << 20);
    while (in) {
        // The last read usually ends short and sets the fail bit, which ends the loop, but gcount
        // still counts its bytes. A file of 2.5 MiB takes three reads: 1 MiB, 1 MiB and 512 KiB.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        sha.update(std::string_view(buffer.data(), got));
        facts.size += got;
    }
    // The loop ends the same way at the end of the file and on a read error; only bad() tells them
    // apart.
    if (in.bad()) return fail("The file " + path_to_utf8_lossy(local) + " cannot be read.");
    facts.sha256 = to_hex(sha.finish());
    return facts;
}

// Shared by whole uploads and uploads in parts, so either way the object carries the SHA-256 that
// check_landed, same_as_local, file_facts and local_archive read back.
Headers S3Store::object_headers(std::string_view name, const std::string& sha256) const {
    return {{"Content-Type", content_type(name)}, {"Cache-Control", immutable_cache}, {"x-amz-meta-sha256", sha256}};
}

Result<platform::Created> S3Store::publish_new(const fs::path& local, std::string_view name) const {
    auto facts = describe_local(local);
    if (!facts) return facts.failure();
    // An object already there is never sent again, whatever it holds: the
    // caller compares (same_as_local).
    auto there = size_of(name);
    if (!there) return there.failure();
    if (*there) return platform::Created::AlreadyExists;
    // A file of exactly part_size still goes up whole; one byte more makes it two parts.
    // same_as_local counts on this same limit when it reads an ETag as an MD5.
    auto created = facts->size > m_client.config().part_size ? put_in_parts(local, name, *facts) : put_whole(local, name, *facts);
    // An object that someone else made is not checked here, as it need not hold these bytes.
    if (!created || *created == platform::Created::AlreadyExists) return created;
    if (auto landed = check_landed(name, *facts); !landed) return landed.failure();
    return platform::Created::Yes;
}

// Holds the whole file in memory, which publish_new bounds by calling it for at most part_size
// bytes.
Result<platform::Created> S3Store::put_whole(const fs::path& local, std::string_view name, const Local& facts) const {
    std::ifstream in(local, std::ios::binary);
    std::string body(static_cast<std::size_t>(facts.size), '\0');
    if (!in || !in.read(body.data(), static_cast<std::streamsize>(body.size()))) {
        return fail("The file " + path_to_utf8_lossy(local) + " cannot be read.");
    }
    Headers headers = object_headers(name, facts.sha256);
    // Lets the store refuse a body that was damaged on the way. The If-None-Match below closes the
    // gap between the caller's size_of and this request: the store itself refuses to write over an
    // object.
    headers.emplace_back("Content-MD5", base64_of(md5_of(body)));
    headers.emplace_back("If-None-Match", "*");
    auto reply = m_client.send(Method::Put, name, "", std::move(headers), std::move(body));
    if (!reply) return reply.failure();
    if (reply->status == 200) return platform::Created::Yes;
    // 412 says the name is taken, 409 that another write to it got in the way. Neither is a
    // failure here: the caller goes on to compare what is there.
    if (reply->status == 412 || reply->status == 409) return platform::Created::AlreadyExists;
    return fail(m_client.answer_text(*reply, "PUT", name));
}

Status S3Store::check_landed(std::string_view name, const Local& facts) const {
    auto reply = m_client.send(Method::Head, name, "", {});
    if (!reply) return reply.failure();
    if (reply->status != 200) return fail(m_client.answer_text(*reply, "HEAD", name));
    // header gives an optional, and an empty one equals no string, so a missing header counts as a
    // mismatch.
    const bool size_ok = reply->header("content-length") == std::to_string(facts.size);
    const bool sha_ok = reply->header("x-amz-meta-sha256") == facts.sha256;
    if (size_ok && sha_ok) return Ok{};
    return fail("The store's " + m_client.address_of(name) + " does not hold what was uploaded (" +
                std::to_string(facts.size) + " bytes, SHA-256 " + facts.sha256 + "); look at it before pushing again.");
}

// Goes from the cheapest evidence to the dearest: the size, then the SHA-256 in the metadata, then
// the ETag. False means different, missing, or not shown to be equal.
Result<bool> S3Store::same_as_local(const fs::path& local, std::string_view name) const {
    auto facts = describe_local(local);
    if (!facts) return facts.failure();
    auto reply = m_client.send(Method::Head, name, "", {});
    if (!reply) return reply.failure();
    if (reply->status == 404) return false;
    if (reply->status != 200) return fail(m_client.answer_text(*reply, "HEAD", name));
    if (reply->header("content-length") != std::to_string(facts->size)) return false;
    if (const auto stored = reply->header("x-amz-meta-sha256")) return *stored == facts->sha256;
    // Uploaded by other means: a whole upload's ETag is its MD5.
    const auto etag = reply->header("etag");
    // The ETag of an upload in parts is not the MD5 of the whole, so above part_size nothing is
    // left to compare. The limit also bounds the memory used below.
    if (!etag || facts->size > m_client.config().part_size) return false;
    std::ifstream in(local, std::ios::binary);
    std::string body(static_cast<std::size_t>(facts->size), '\0');
    if (!in.read(body.data(), static_cast<std::streamsize>(body.size()))) return fail("The file " + path_to_utf8_lossy(local) + " cannot be read.");
    return *etag == "\"" + to_hex(md5_of(body)) + "\"";
}

// Swaps the general text of a lost race for the catalogue's own. The two are matched by their
// wording, so replace_small must go on returning file_changed_text unaltered for each lost race.
Status S3Store::replace_catalogue(const std::optional<std::string>& expected, std::string_view text) const {
    auto replaced = replace_small(catalogue_name, expected, text);
    if (!replaced && replaced.error() == file_changed_text(catalogue_name)) return fail(catalogue_changed_text);
    return replaced;
}

// Replaces a small file only while it still holds the bytes the caller read; expected is none when
// the file must not exist yet. The order carries the guarantee: compare, take the step by creating
// its object, compare again, write. Every lost race gives the same text, on which a caller can
// read the file again and start over.
Status S3Store::replace_small(std::string_view name, const std::optional<std::string>& expected, std::string_view text) const {
    const auto read = [&](std::string_view object) -> Result<std::optional<std::string>> {
        auto reply = m_client.send(Method::Get, object, "", {});
        if (!reply) return reply.failure();
        if (reply->status == 404) return std::optional<std::string>();
        if (reply->status != 200) return fail(m_client.answer_text(*reply, "GET", object));
        return std::optional<std::string>(std::move(reply->body));
    };
    // Refused conditions come back as a status and not as a failure, so the callers can tell a
    // lost race from a store that does not work.
    const auto write = [&](std::string_view object, std::string body, Headers headers) -> Result<long> {
        auto reply = m_client.send(Method::Put, object, "", std::move(headers), std::move(body));
        if (!reply) return reply.failure();
        if (reply->status == 200 || reply->status == 412 || reply->status == 409) return reply->status;
        return fail(m_client.answer_text(*reply, "PUT", object));
    };
    // The catalogue and the release's update.json alike: read often, changed by pushes.
    const Headers file_headers{{"Content-Type", content_type(name)}, {"Cache-Control", catalogue_cache}};
    const std::string changed = file_changed_text(name);

    auto live = read(name);
    if (!live) return live.failure();
    if (*live != expected) return fail(changed);
    if (!expected) {
        // The first revision: the file itself is created only where there is none.
        Headers headers = file_headers;
        headers.emplace_back("If-None-Match", "*");
        auto written = write(name, std::string(text), std::move(headers));
        if (!written) return written.failure();
        return *written == 200 ? Status(Ok{}) : Status(fail(changed));
    }

    // The step from the bytes read is taken by creating its object; only one
    // writer can. Writers that read the same bytes name the same step, and a
    // step is named by those bytes, so nothing else (a catalogue uploaded by
    // hand, a channel made again, a record deleted) can leave a name taken
    // for good.
    const std::uint64_t revision = body_revision(text);
    const std::string previous_sha = sha256_hex(*expected);
    for (unsigned attempt = 1;; ++attempt) {
        // The limit keeps a pile of abandoned steps from holding a push in this loop. With a limit
        // of 3 the names tried would be the bare one, "-2" and "-3".
        if (attempt > max_step_attempts) {
            return fail("The store holds " + std::to_string(max_step_attempts) + " abandoned steps from its " +
                        std::string(name) + " (" + m_client.address_of(step_name(name, revision, previous_sha, 1)) +
                        " and on); look at them before pushing again.");
        }
        const std::string step = step_name(name, revision, previous_sha, attempt);
        Headers step_headers{{"Content-Type", content_type(name)}, {"Cache-Control", never_cache},
                             {"x-amz-meta-previous-sha256", previous_sha}, {"If-None-Match", "*"}};
        auto taken = write(step, std::string(text), std::move(step_headers));
        if (!taken) return taken.failure();
        // The step is new and belongs to this writer; what is left is the write after the loop.
        if (*taken == 200) break;

        // Someone took this step from these very bytes and stopped before
        // writing the file (or it is history, and the file was put back by
        // other means). A catalogue is finished for them when every archive
        // it offers is still there; anything else is left as it stands and
        // the next name from the same bytes is taken.
        auto theirs = read(step);
        if (!theirs) return theirs.failure();
        // The step was there a moment ago and is gone, so someone else is at work on the store.
        if (!*theirs) return fail(changed);
        // Three answers: none when their catalogue can be finished, the name of an archive that is
        // gone, or a text naming no archive when the step is not a catalogue at all. Only the
        // second is worth a report; both of the last two lead to the next attempt.
        auto gap = missing_archive(name, **theirs);
        if (!gap) return gap.failure();
        if (*gap) {
            if (m_steps && !(*gap)->empty()) {
                m_steps({{"step", "abandoned"}, {"name", m_client.address_of(step)}, {"missing", **gap}},
                        "Abandoned " + m_client.address_of(step) + ", which a writer that stopped had taken: the store no longer has " +
                            **gap + ", which it offers");
            }
            continue;
        }
        // The step may be an old one, and its writer may have gone on in the meantime. Their text
        // is written only while the file still holds the bytes the step started from.
        auto again = read(name);
        if (!again) return again.failure();
        if (*again != expected) return fail(changed);
        auto written = write(name, **theirs, file_headers);
        if (!written) return written.failure();
        // Typical of a push run again after it stopped between step and file: the step holds the
        // very text wanted now, so finishing it finishes this call too.
        if (**theirs == text) return Ok{};
        if (m_steps) {
            m_steps({{"step", "completed"}, {"name", std::string(name)}, {"revision", body_revision(**theirs)}},
                    "Completed " + m_client.address_of(name) + " revision " + std::to_string(body_revision(**theirs)) +
                        ", which a writer that stopped had taken (" + m_client.address_of(step) + ")");
        }
        // The file now holds the other writer's text, so ours was made from bytes that are no
        // longer live.
        return fail(changed);
    }
    // Held by this writer now; still, write only over the bytes read.
    auto again = read(name);
    if (!again) return again.failure();
    // Another writer can have found this step and completed it between its creation and this read;
    // the file then already holds our text.
    if (*again == std::optional<std::string>(std::string(text))) return Ok{};
    if (*again != expected) return fail(changed);
    auto written = write(name, std::string(text), file_headers);
    if (!written) return written.failure();
    if (*written != 200) return fail(changed);
    return Ok{};
}

// Returns the first archive a step's catalogue offers that the store lacks, or none when all are
// there. It sends a HEAD for each version until one is missing.
Result<std::optional<std::string>> S3Store::missing_archive(std::string_view name, const std::string& text) const {
    // Only a catalogue says what it offers; a step of any other file is
    // never finished for its writer (the same bytes can come back, and
    // finishing an old step would undo what came after it).
    const auto document = parse_json(text);
    const std::string not_offered;
    if (!document || !document->is_object() || !document->contains(revision_member)) return std::optional<std::string>(not_offered);
    const auto slash = name.rfind('/');
    // Archives are looked for beside the catalogue: "beta/list.json" gives the folder "beta/", and
    // a name without "/" gives the top of the store.
    const std::string folder = slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
    const auto versions = document->find(updater::catalogue::versions);
    // A catalogue without a list of versions offers no archive, so none can be missing.
    if (versions == document->end() || !versions->is_array()) return std::optional<std::string>();
    for (const Json& step : *versions) {
        if (!step.is_object()) continue;
        const std::string archive = folder + step_archive(step);
        auto there = size_of(archive);
        if (!there) return there.failure();
        if (!*there) return std::optional<std::string>(archive);
    }
    return std::optional<std::string>();
}

// The store decides who gets the lock: with If-None-Match one creation succeeds and later ones see
// AlreadyExists until the object is deleted. never_cache goes with it because the lock comes and
// goes.
Result<platform::Created> S3Store::create_lock(std::string_view record) const {
    Headers headers{{"Content-Type", content_type(lock_name)}, {"Cache-Control", never_cache}, {"If-None-Match", "*"}};
    auto reply = m_client.send(Method::Put, lock_name, "", std::move(headers), std::string(record));
    if (!reply) return reply.failure();
    if (reply->status == 200) return platform::Created::Yes;
    if (reply->status == 412 || reply->status == 409) return platform::Created::AlreadyExists;
    return fail(m_client.answer_text(*reply, "PUT", lock_name));
}

// There is no result to hand on. If the request fails, the lock object stays, and the next
// create_lock answers AlreadyExists.
void S3Store::remove_lock() const { (void)m_client.send(Method::Delete, lock_name, "", {}); }

// Lets the store copy an object under a second name without the bytes passing through this
// machine. The look at the target first spares a request that would be refused; If-None-Match
// covers a target made in between.
Result<SecondName> S3Store::copy_new(std::string_view from, std::string_view to) const {
    if (!is_store_name(from)) return fail(outside_store_text(from));
    auto there = size_of(to);
    if (!there) return there.failure();
    if (*there) return SecondName::AlreadyExists;
    // The copy keeps the source's metadata and Content-Type; this one only
    // stops libcurl from naming a form (which it would not sign).
    Headers headers{{"Content-Type", "application/octet-stream"},
                    {"x-amz-copy-source", "/" + m_client.config().bucket + "/" + s3_encoded(m_client.key_of(from), true)},
                    {"If-None-Match", "*"}};
    // The body is empty because the bytes come from the object named in x-amz-copy-source. That
    // header holds a path, so the key is encoded but keeps its slashes: "app/a b.zip" in the
    // bucket "builds" is "/builds/app/a%20b.zip".
    auto reply = m_client.send(Method::Put, to, "", std::move(headers), std::string());
    if (!reply) return reply.failure();
    if (reply->status == 412 || reply->status == 409) return SecondName::AlreadyExists;
    // The target need not exist, so a 404 is about the source.
    if (reply->status == 404) return fail("The store has no " + m_client.address_of(from) + " to copy.");
    // A copy can fail after its 200 has been sent: the error is then the body.
    if (reply->status != 200 || !xml_values(reply->body, "Code").empty()) return fail(m_client.answer_text(*reply, "PUT", to));
    return SecondName::Copied;
}

Status S3Store::remove_file(std::string_view name) const {
    auto reply = m_client.send(Method::Delete, name, "", {});
    if (!reply) return reply.failure();
    // Gone either way: a prune run again after a crash deletes twice.
    if (reply->status == 204 || reply->status == 200 || reply->status == 404) return Ok{};
    return fail(m_client.answer_text(*reply, "DELETE", name));
}

// Collects all pages before it returns anything: one page that fails, or one name that leaves the
// tree, fails the whole listing, so a caller such as prune never acts on a part of it.
Result<std::optional<std::vector<std::string>>> S3Store::list_names(std::string_view prefix) const {
    // A folder, as for a directory store: "windows" does not reach "windows-old/".
    std::string folder(prefix);
    // An empty prefix stays empty and lists the whole store.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string key_prefix = m_client.key_of(folder);
    const auto fetch = [&](const std::optional<std::string>& token) -> Result<std::string> {
        // max-keys stated: a server bounds it by its own page limit where that is lower.
        std::vector<std::pair<std::string, std::string>> query{{"list-type", "2"}, {"encoding-type", "url"}, {"max-keys", "1000"}};
        if (!key_prefix.empty()) query.emplace_back("prefix", key_prefix);
        // The token comes from the page before; the first page is asked for without one.
        if (token) query.emplace_back("continuation-token", *token);
        auto reply = m_client.send_to_bucket(Method::Get, s3_query(std::move(query)));
        if (!reply) return reply.failure();
        if (reply->status != 200) return fail(m_client.answer_text(*reply, "GET (ListObjectsV2)", folder));
        return std::move(reply->body);
    };
    auto keys = list_every_key(fetch, m_client.address_of(folder));
    if (!keys) return keys.failure();
    auto names = store_names(std::move(*keys), m_client.config().prefix);
    // A key like "channels/../windows/1.0.0.base.zip" would name another
    // file than it seems to (prune would delete a live archive).
    for (const std::string& name : names) {
        if (!is_store_name(name)) {
            return fail("The listing of " + m_client.address_of(folder) + " cannot be read: it names \"" + name +
                        "\", which leaves the store's tree (an empty, \".\" or \"..\" component, or a backslash).");
        }
    }
    // The optional is always filled here: a folder with nothing in it gives an empty list, not
    // none.
    return std::optional<std::vector<std::string>>(std::move(names));
}

// Turns bucket keys into names below root. For the root "rel", the keys "rel/", "relics/x",
// "rel/.uploads/ab" and "rel/windows/a.zip" leave only "windows/a.zip".
std::vector<std::string> S3Store::store_names(std::vector<std::string> keys, std::string_view root) {
    const std::string below = root.empty() ? std::string() : std::string(root) + "/";
    // Steps and upload markers are this class's own records. Listed as files, they could be pruned
    // or copied like archives.
    const auto is_own_bookkeeping = [](std::string_view name) {
        return name.starts_with(".revisions/") || name.starts_with(".uploads/");
    };
    std::vector<std::string> names;
    for (std::string& key : keys) {
        if (!key.starts_with(below)) continue;
        std::string name = key.substr(below.size());
        // Keys that end in "/" are empty objects some tools create to show a folder.
        if (name.empty() || name.back() == '/' || is_own_bookkeeping(name)) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A faulty address, profile or variable fails here, before there is a store; the time-outs and
// other HTTP options come from the launcher's settings.
Result<std::unique_ptr<S3Store>> open_s3_store(std::string_view location, const EnvironmentLookup& environment,
                                               const Settings& settings, StoreSteps steps) {
    auto config = load_s3_config(location, environment);
    if (!config) return config.failure();
    return std::make_unique<S3Store>(std::move(*config), net::client_options(settings), std::move(steps));
}

}  // namespace orlix::publish
