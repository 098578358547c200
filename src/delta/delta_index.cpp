#include "delta/delta_index.hpp"

#include <set>

#include "base/json.hpp"

namespace orlix::delta {
namespace {

Failure damaged(std::string_view what) {
    return fail("The delta archive's index is damaged: " + std::string(what) + ".");
}

bool is_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

const Json* member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

Result<std::string> string_member(const Json& object, const char* name, std::string_view owner) {
    const Json* value = member(object, name);
    if (!value || !value->is_string()) return damaged(std::string(owner) + " has no text `" + name + "`");
    return value->get<std::string>();
}

Result<FileDigest> digest_member(const Json& object, const char* name, std::string_view path) {
    const Json* value = member(object, name);
    const std::string owner = "the file \"" + std::string(path) + "\"";
    if (!value || !value->is_object()) return damaged(owner + " has no `" + name + "`");
    const Json* size = member(*value, "size");
    if (!size || !size->is_number_unsigned()) return damaged(owner + " has no size in `" + name + "`");
    auto sha256 = string_member(*value, "sha256", owner + "'s `" + name + "`");
    if (!sha256) return sha256.failure();
    if (!is_digest(*sha256)) return damaged(owner + " has no SHA-256 of 64 lower-case hex digits in `" + name + "`");
    return FileDigest{size->get<std::uint64_t>(), std::move(*sha256)};
}

Result<IndexedFile> read_file(const Json& value) {
    if (!value.is_object()) return damaged("a file is no object");
    auto path = string_member(value, "path", "a file");
    if (!path) return path.failure();
    if (path->empty()) return damaged("a file has an empty path");
    IndexedFile file;
    file.path = std::move(*path);
    const Json* delta = member(value, "delta");
    const Json* whole = member(value, "whole");
    const std::string owner = "the file \"" + file.path + "\"";
    if ((delta != nullptr) == (whole != nullptr)) return damaged(owner + " needs exactly one of `delta` and `whole`");
    const Json& entry = delta ? *delta : *whole;
    if (!entry.is_string() || entry.get<std::string>().empty()) return damaged(owner + " names no entry");
    file.kind = delta ? FileKind::Delta : FileKind::Whole;
    file.entry = entry.get<std::string>();
    if (file.kind == FileKind::Delta) {
        auto basis = digest_member(value, "basis", file.path);
        if (!basis) return basis.failure();
        file.basis = std::move(*basis);
    }
    auto result = digest_member(value, "result", file.path);
    if (!result) return result.failure();
    file.result = std::move(*result);
    return file;
}

Json digest_json(const FileDigest& digest) {
    Json value = Json::object();
    value["size"] = digest.size;
    value["sha256"] = digest.sha256;
    return value;
}

}  // namespace

Result<DeltaIndex> parse_delta_index(std::string_view text) {
    auto parsed = parse_json(text, {"format", "from", "to", "codec", "files", "path", "delta", "whole", "basis",
                                    "result", "size", "sha256"});
    if (!parsed) return damaged(parsed.error());
    if (!parsed->is_object()) return damaged("it is no object");
    const Json& document = *parsed;
    const Json* format = member(document, "format");
    if (!format || !format->is_number_integer()) return damaged("it has no format number");
    if (format->get<std::int64_t>() != index_format) {
        return damaged("its format " + std::to_string(format->get<std::int64_t>()) + " is not 1");
    }
    auto codec = string_member(document, "codec", "it");
    if (!codec) return codec.failure();
    if (*codec != codec_name) return damaged("its codec \"" + *codec + "\" is not librsync");

    DeltaIndex index;
    auto from = string_member(document, "from", "it");
    if (!from) return from.failure();
    auto to = string_member(document, "to", "it");
    if (!to) return to.failure();
    index.from = std::move(*from);
    index.to = std::move(*to);
    const Json* files = member(document, "files");
    if (!files || !files->is_array()) return damaged("it has no list of files");

    std::set<std::string, std::less<>> paths;
    std::set<std::string, std::less<>> entries;
    for (const Json& value : *files) {
        auto file = read_file(value);
        if (!file) return file.failure();
        if (!paths.insert(file->path).second) return damaged("the file \"" + file->path + "\" is listed twice");
        if (file->entry == index_entry_name || !entries.insert(file->entry).second) {
            return damaged("the entry \"" + file->entry + "\" is named twice");
        }
        index.files.push_back(std::move(*file));
    }
    return index;
}

std::string delta_index_text(const DeltaIndex& index) {
    Json document = Json::object();
    document["format"] = index_format;
    document["from"] = index.from;
    document["to"] = index.to;
    document["codec"] = codec_name;
    Json files = Json::array();
    for (const IndexedFile& file : index.files) {
        Json value = Json::object();
        value["path"] = file.path;
        value[file.kind == FileKind::Delta ? "delta" : "whole"] = file.entry;
        if (file.kind == FileKind::Delta && file.basis) value["basis"] = digest_json(*file.basis);
        value["result"] = digest_json(file.result);
        files.push_back(std::move(value));
    }
    document["files"] = std::move(files);
    return to_compact_json(document);
}

}  // namespace orlix::delta
