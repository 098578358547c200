#include "commands/updater/catalogue_record.hpp"

#include <chrono>
#include <thread>

#include "base/json.hpp"
#include "base/sha256.hpp"
#include "platform/dir_lock.hpp"
#include "platform/directories.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_record_bytes = 4096;
constexpr const char* lock_file_name = "records.lock";
// The lock is held for a read and a small write; whoever waits longer than
// this goes on without recording (the comparison still holds).
constexpr auto lock_wait = std::chrono::seconds(5);
constexpr auto lock_poll = std::chrono::milliseconds(10);

std::optional<SeenCatalogue> parse_record(std::string_view text, std::string_view store_url) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& record = *parsed;
    const auto store = record.find("store");
    const auto revision = record.find("revision");
    const auto sha256 = record.find("sha256");
    if (store == record.end() || !store->is_string() || store->get<std::string>() != store_url) return std::nullopt;
    if (revision == record.end() || !revision->is_number_unsigned()) return std::nullopt;
    if (sha256 == record.end() || !sha256->is_string()) return std::nullopt;
    return SeenCatalogue{revision->get<std::uint64_t>(), sha256->get<std::string>()};
}

std::string record_text(std::string_view store_url, const SeenCatalogue& seen) {
    Json record = Json::object();
    record["store"] = store_url;
    record["revision"] = seen.revision;
    record["sha256"] = seen.sha256;
    return to_compact_json(record) + "\n";
}

// Waits a little for a lock that another fetch holds for a moment.
std::optional<platform::DirLock> take_lock(const fs::path& dir) {
    const auto give_up = std::chrono::steady_clock::now() + lock_wait;
    for (;;) {
        auto lock = platform::DirLock::try_acquire(dir / lock_file_name);
        if (!lock) return std::nullopt;
        if (lock->has_value()) return std::move(*lock);
        if (std::chrono::steady_clock::now() >= give_up) return std::nullopt;
        std::this_thread::sleep_for(lock_poll);
    }
}

}  // namespace

CatalogueRecord::CatalogueRecord(fs::path dir, std::string store_url)
    : m_dir(std::move(dir)), m_store_url(std::move(store_url)) {}

// Named by the URL's digest: any URL makes a plain file name.
fs::path CatalogueRecord::file_path() const {
    Sha256 hash;
    hash.update(m_store_url);
    return m_dir / (to_hex(hash.finish()) + ".json");
}

std::optional<SeenCatalogue> CatalogueRecord::read() const {
    if (m_dir.empty()) return std::nullopt;
    auto text = platform::read_small_file(file_path(), max_record_bytes);
    if (!text) return std::nullopt;
    return parse_record(*text, m_store_url);
}

Status CatalogueRecord::admit(const SeenCatalogue& offered) const {
    const auto refuse_if_older = [&]() -> Status {
        if (auto older = older_than_seen(offered, read())) return fail(*older);
        return Ok{};
    };
    if (m_dir.empty() || !platform::create_directories(m_dir)) return refuse_if_older();
    const auto lock = take_lock(m_dir);
    if (!lock) return refuse_if_older();

    // Under the lock: what another fetch recorded meanwhile counts too.
    const auto seen = read();
    if (auto older = older_than_seen(offered, seen)) return fail(*older);
    if (seen && seen->revision >= offered.revision) return Ok{};
    const std::string text = record_text(m_store_url, offered);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The first record of a store is made, every later one replaces it whole.
    const auto made = platform::create_file_exclusively(file_path(), bytes);
    if (made && *made == platform::Created::AlreadyExists) (void)platform::replace_file_atomically(file_path(), bytes);
    return Ok{};
}

}  // namespace orlix::updater
