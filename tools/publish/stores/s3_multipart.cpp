// An upload in parts that survives being cut off: the upload started for
// these bytes is found again (ListMultipartUploads, and the marker object
// ".uploads/<sha256>" naming its id, since a listing does not tell whose
// bytes an upload holds), its parts already there are kept where their MD5
// matches (ListParts), and only the others are sent.

#include <fstream>
#include <map>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "tools/publish/rules/md5.hpp"
#include "tools/publish/stores/s3_store.hpp"

namespace orlix::publish {
namespace {

using net::Method;
namespace fs = std::filesystem;

// A part as ListParts reports it; put_in_parts keeps them by part number and compares both fields
// with the local file.
struct Part {
    std::string etag;  // the MD5 in hex, without quotes
    std::uint64_t size = 0;
};

// S3 puts ETags in quotes, while to_hex gives bare digits; both sides must be bare to compare.
// Text without a pair of quotes comes back unchanged.
std::string unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Nineteen digits stay below 2^64, so stoull cannot throw. The 0 for bad text does no harm to the
// comparison of parts: part numbers start at 1 and no part is 0 bytes long, so such an entry never
// matches.
std::uint64_t number_or_zero(const std::string& text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoull(text);
}

}  // namespace

// Called by publish_new for files larger than part_size, after it found no object of that name. A
// failure on the way leaves the upload and its marker in the store, which is what lets the next
// run go on from there.
Result<platform::Created> S3Store::put_in_parts(const fs::path& local, std::string_view name, const Local& facts) const {
    const std::uint64_t part_size = m_client.config().part_size;
    // Rounded up, so a shorter last part counts: 150 MiB in parts of 64 MiB makes 3.
    const std::uint64_t count = (facts.size + part_size - 1) / part_size;
    const std::string key = m_client.key_of(name);
    const std::string marker = ".uploads/" + facts.sha256;
    const auto step = [&](const Json& line, const std::string& text) {
        if (m_steps) m_steps(line, text);
    };

    // Uploads already started for this name.
    auto listing = m_client.send_to_bucket(Method::Get, s3_query({{"prefix", key}, {"uploads", ""}}));
    if (!listing) return listing.failure();
    if (listing->status != 200) return fail(m_client.answer_text(*listing, "GET (ListMultipartUploads)", name));
    std::vector<std::string> started;
    // The query's prefix also matches longer keys ("a.zip" finds "a.zip.minisig" too), so only
    // uploads whose key is exactly this one are taken. Without that test the loop below would
    // delete uploads of other files.
    for (const std::string& upload : xml_elements(listing->body, "Upload")) {
        const auto keys = xml_values(upload, "Key");
        const auto ids = xml_values(upload, "UploadId");
        if (!keys.empty() && keys.front() == key && !ids.empty()) started.push_back(ids.front());
    }
    // None when there is no marker; then no started upload counts as ours and a new one is begun.
    // The marker's id alone is not enough either: it must also be among those listed for this
    // name.
    auto ours = read_small(marker);
    if (!ours) return ours.failure();
    std::string upload_id;
    for (const std::string& id : started) {
        if (*ours && **ours == id) {
            upload_id = id;
            continue;
        }
        // Another build's bytes under this name, left by a push that stopped:
        // the store's lock says no push runs now.
        (void)m_client.send(Method::Delete, name, s3_query({{"uploadId", id}}), {});
    }

    std::map<std::uint64_t, Part> there;
    if (upload_id.empty()) {
        // The object's metadata belongs to this request, since a completion takes none;
        // check_landed later looks for the SHA-256 given here.
        auto begun = m_client.send(Method::Post, name, s3_query({{"uploads", ""}}), object_headers(name, facts.sha256));
        if (!begun) return begun.failure();
        const auto ids = xml_values(begun->body, "UploadId");
        if (begun->status != 200 || ids.empty()) return fail(m_client.answer_text(*begun, "POST (CreateMultipartUpload)", name));
        upload_id = ids.front();
        // Written before the first part goes out. A run cut off before this point leaves an upload
        // no marker names, which the next run deletes as a foreign one.
        auto noted = m_client.send(Method::Put, marker, "", {{"Content-Type", "text/plain"}, {"Cache-Control", never_cache}},
                                   upload_id);
        if (!noted) return noted.failure();
        if (noted->status != 200) return fail(m_client.answer_text(*noted, "PUT", marker));
    } else {
        std::string after = "0";
        for (std::size_t pages = 0;; ++pages) {
            // Never more parts than an upload can have (10,000), whatever the server says.
            if (pages == max_list_pages) {
                return fail("The parts of the upload of " + m_client.address_of(name) +
                            " cannot be listed: the listing goes on past " + std::to_string(max_list_pages) + " pages.");
            }
            auto parts = m_client.send(Method::Get, name, s3_query({{"part-number-marker", after}, {"uploadId", upload_id}}), {});
            if (!parts) return parts.failure();
            if (parts->status != 200) return fail(m_client.answer_text(*parts, "GET (ListParts)", name));
            for (const std::string& part : xml_elements(parts->body, "Part")) {
                const auto numbers = xml_values(part, "PartNumber");
                const auto etags = xml_values(part, "ETag");
                const auto sizes = xml_values(part, "Size");
                if (numbers.empty() || etags.empty() || sizes.empty()) continue;
                there[number_or_zero(numbers.front())] = Part{unquoted(etags.front()), number_or_zero(sizes.front())};
            }
            const auto truncated = xml_values(parts->body, "IsTruncated");
            const auto next = xml_values(parts->body, "NextPartNumberMarker");
            // The listing ends when the page is not truncated or its next marker does not move on,
            // which would ask for the same page again.
            if (truncated.empty() || truncated.front() != "true" || next.empty() || next.front() == after) break;
            after = next.front();
        }
        step({{"step", "resume"}, {"name", std::string(name)}, {"parts", there.size()}, {"of", count}},
             "Resuming the upload of " + std::string(name) + ": " + std::to_string(there.size()) + " of " +
                 std::to_string(count) + " parts are in the store");
    }

    std::ifstream in(local, std::ios::binary);
    if (!in) return fail("The file " + path_to_utf8_lossy(local) + " cannot be read.");
    std::vector<std::string> etags;
    std::string chunk;
    for (std::uint64_t number = 1; number <= count; ++number) {
        // For 150 MiB in parts of 64 MiB, part 3 starts at 128 MiB and has the 22 MiB that are
        // left.
        const std::uint64_t offset = (number - 1) * part_size;
        const std::uint64_t length = std::min(part_size, facts.size - offset);
        chunk.resize(static_cast<std::size_t>(length));
        in.seekg(static_cast<std::streamoff>(offset));
        // A file that became shorter since it was hashed fails here, as the read then ends early.
        // One part at a time is held in memory.
        if (!in.read(chunk.data(), static_cast<std::streamsize>(length))) return fail("The file " + path_to_utf8_lossy(local) + " cannot be read.");
        const auto digest = md5_of(chunk);
        const std::string md5 = to_hex(digest);
        // Noted for kept parts as well: the completion must name every part, and etags[0] is part
        // 1.
        etags.push_back(md5);
        const auto found = there.find(number);
        // Size and MD5 must both match. A part cut at other offsets, say after part_size was
        // changed, does not match and is sent again under the same number, which replaces it.
        const bool kept = found != there.end() && found->second.etag == md5 && found->second.size == length;
        if (!kept) {
            Headers headers{{"Content-Type", "application/octet-stream"}, {"Content-MD5", base64_of(digest)}};
            auto sent = m_client.send(Method::Put, name,
                                      s3_query({{"partNumber", std::to_string(number)}, {"uploadId", upload_id}}),
                                      std::move(headers), chunk);
            if (!sent) return sent.failure();
            if (sent->status != 200) return fail(m_client.answer_text(*sent, "PUT (UploadPart)", name));
            // An answer without an ETag is let through; one with another value stops the upload
            // before anything is completed.
            if (const auto etag = sent->header("etag"); etag && unquoted(*etag) != md5) {
                return fail("The store answered the part " + std::to_string(number) + " of " + m_client.address_of(name) +
                            " with an ETag that is not its MD5.");
            }
        }
        step({{"step", "part"}, {"name", std::string(name)}, {"part", number}, {"of", count}, {"bytes", length},
              {"result", kept ? "already there" : "sent"}},
             "Part " + std::to_string(number) + " of " + std::to_string(count) + " of " + std::string(name) +
                 (kept ? " already there" : " sent"));
    }

    // Never over an object someone made meanwhile (a completion takes no
    // condition on every server): the lock keeps pushes apart, this catches
    // anyone else.
    auto made = size_of(name);
    if (!made) return made.failure();
    // The parts and the marker are of no more use, so both are dropped; the caller is left to
    // compare the object that is there.
    if (*made) {
        (void)m_client.send(Method::Delete, name, s3_query({{"uploadId", upload_id}}), {});
        (void)m_client.send(Method::Delete, marker, "", {});
        return platform::Created::AlreadyExists;
    }
    std::string body = "<CompleteMultipartUpload>";
    for (std::size_t i = 0; i < etags.size(); ++i) {
        body += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>\"" + etags[i] + "\"</ETag></Part>";
    }
    body += "</CompleteMultipartUpload>";
    // If this fails while the upload still exists, the next run finds the parts in place and has
    // only the completion left to do.
    auto done = m_client.send(Method::Post, name, s3_query({{"uploadId", upload_id}}),
                              {{"Content-Type", "application/xml"}}, std::move(body));
    if (!done) return done.failure();
    // A completion can fail after its 200 has been sent: the error is then the body.
    if (done->status != 200 || !xml_values(done->body, "Code").empty()) {
        return fail(m_client.answer_text(*done, "POST (CompleteMultipartUpload)", name));
    }
    (void)m_client.send(Method::Delete, marker, "", {});
    return platform::Created::Yes;
}

}  // namespace orlix::publish
