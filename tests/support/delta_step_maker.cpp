/*
 * Builds a delta archive step by step: each call adds a record to the public index and writes the
 * entry's bytes to a numbered scratch file. Nothing is zipped until write() or bytes() is called;
 * both put the index text in front of the entries gathered so far. A test can therefore alter
 * `index` before packing, or set `extra` before adding an entry, to get a faulty archive.
 */
#include "support/delta_step_maker.hpp"

#include <algorithm>
#include <memory>

#include "base/sha256.hpp"
#include "delta/delta_make.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_maker.hpp"

namespace orlix::test {

namespace fs = std::filesystem;
using nlohmann::json;

delta::FileDigest digest_of(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes);
    return {bytes.size(), to_hex(hash.finish())};
}

std::string delta_between(const std::string& basis, const std::string& result) {
    auto reader = [](const std::string& bytes) {
        // The position lives on the heap so that copies of the reader advance together. The bytes
        // are only referenced and must outlive the reader, as both strings do here.
        auto at = std::make_shared<std::size_t>(0);
        return [&bytes, at](std::span<std::uint8_t> into) -> Result<std::size_t> {
            // At the end the count becomes 0, which signals the end of the data: 10 bytes read
            // into a 4-byte buffer give 4, 4, 2 and then 0.
            const std::size_t count = std::min(into.size(), bytes.size() - *at);
            std::copy_n(bytes.data() + *at, count, reinterpret_cast<char*>(into.data()));
            *at += count;
            return count;
        };
    };
    std::string out;
    auto made = delta::make_delta({basis.size(), reader(basis), reader(result)}, delta::block_length_for(basis.size()),
                                  [&out](std::span<const std::uint8_t> bytes) {
                                      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                                      return Status();
                                  });
    if (!made) throw std::runtime_error(made.error());
    return out;
}

DeltaStepMaker::DeltaStepMaker(fs::path parts, std::string from, std::string to) : m_parts(std::move(parts)) {
    fs::create_directories(m_parts);
    index.from = std::move(from);
    index.to = std::move(to);
}

void DeltaStepMaker::delta(const std::string& path, const std::string& basis, const std::string& result) {
    // The number is the position in the index, counted across both kinds and taken before the
    // push: a delta followed by a whole file gives "d/0" and "w/1".
    const std::string entry = "d/" + std::to_string(index.files.size());
    index.files.push_back({path, delta::FileKind::Delta, entry, digest_of(basis), digest_of(result)});
    add_entry(entry, delta_between(basis, result));
}

void DeltaStepMaker::whole(const std::string& path, const std::string& result) {
    const std::string entry = "w/" + std::to_string(index.files.size());
    index.files.push_back({path, delta::FileKind::Whole, entry, std::nullopt, digest_of(result)});
    add_entry(entry, result);
}

json DeltaStepMaker::entries() const {
    const fs::path index_file = m_parts / "index";
    // Written anew on each call, so changes made to `index` since the last one are picked up.
    // Entry files have numeric names and cannot collide with it.
    write_file(index_file, delta::delta_index_text(index));
    json list = json::array({{{"name", delta::index_entry_name}, {"file", index_file.string()}}});
    for (const json& entry : m_entries) list.push_back(entry);
    return list;
}

void DeltaStepMaker::write(const fs::path& archive) const { make_zip(archive, entries()); }

std::string DeltaStepMaker::bytes() const { return make_zip_bytes(entries()); }

void DeltaStepMaker::add_entry(const std::string& entry, const std::string& bytes) {
    const fs::path file = m_parts / std::to_string(m_entries.size());
    write_file(file, bytes);
    json description = {{"name", entry}, {"file", file.string()}, {"method", "deflate"}};
    // Applied after the defaults, so `extra` can also override the name, file or method. It is
    // cleared afterwards and affects a single entry.
    for (const auto& [key, value] : extra.items()) description[key] = value;
    extra = json::object();
    m_entries.push_back(description);
}

}  // namespace orlix::test
