/*
 * Presents one folder of a store as a store of its own by putting "channels/<name>/" before each
 * file name and handing the call on. Listings go the other way: the prefix is cut off again, so
 * callers see the names they would see at a store's root. The scratch directory and the lock are
 * passed through without a prefix, because they belong to the whole store. Both views keep a
 * reference to the underlying store, which must outlive them.
 */
#include "tools/publish/stores/channel_store.hpp"

#include <algorithm>

namespace orlix::publish {
namespace {

constexpr std::string_view channels_folder = "channels/";

// Spelled-out ASCII ranges keep the locale out of it; a slash is refused, so a channel cannot lie
// inside another.
bool plain_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The store's names below `prefix`, without it.
Result<std::optional<std::vector<std::string>>> names_below(const StoreReader& store, const std::string& prefix,
                                                            std::string_view below) {
    auto names = store.list_names(prefix + std::string(below));
    // A failure and "this store cannot list" both go back unchanged.
    if (!names || !*names) return names;
    // Cuts the channel's prefix but not `below`: with "channels/beta/" (14 characters),
    // "channels/beta/version-history.json" becomes "version-history.json".
    for (std::string& name : **names) name.erase(0, prefix.size());
    return names;
}

}  // namespace

// The closing slash keeps a listing of "beta" from also matching the files of "beta2".
std::string channel_prefix(std::string_view channel) { return std::string(channels_folder) + std::string(channel) + "/"; }

std::optional<std::string> channel_name_refusal(std::string_view channel) {
    // The test for empty must come first: front() needs a character, and all_of is true for an
    // empty range. Refusing a leading dot also rules out "." and "..".
    const bool plain = !channel.empty() && channel.size() <= 64 && channel.front() != '.' &&
                       std::all_of(channel.begin(), channel.end(), plain_character);
    if (plain) return std::nullopt;
    return "The channel name \"" + std::string(channel) + "\" is not one plain name: use 1 to 64 letters, digits, "
           "\".\", \"_\" or \"-\", not beginning with a dot.";
}

Result<std::optional<std::vector<std::string>>> list_channels(const StoreReader& store) {
    auto names = store.list_names(channels_folder);
    if (!names || !*names) return names;
    std::vector<std::string> channels;
    const std::string suffix = "/" + std::string(catalogue_name);
    for (const std::string& name : **names) {
        const std::string_view rest = std::string_view(name).substr(channels_folder.size());
        const auto slash = rest.find('/');
        // Only a catalogue directly in the channel's folder counts: "beta/version-history.json"
        // yields "beta", while "beta/old/version-history.json" leaves "/old/version-history.json"
        // after the first slash and is skipped.
        if (slash == std::string_view::npos || rest.substr(slash) != suffix) continue;
        channels.emplace_back(rest.substr(0, slash));
    }
    return std::optional<std::vector<std::string>>(std::move(channels));
}

ChannelReader::ChannelReader(const StoreReader& store, std::string_view channel)
    : m_store(store), m_channel(channel), m_prefix(channel_prefix(channel)) {}

Result<std::optional<std::string>> ChannelReader::read_small(std::string_view name) const {
    return m_store.read_small(m_prefix + std::string(name));
}

std::string ChannelReader::describe() const { return m_store.describe() + " (channel " + m_channel + ")"; }

Result<std::optional<std::uint64_t>> ChannelReader::size_of(std::string_view name) const {
    return m_store.size_of(m_prefix + std::string(name));
}

Result<std::optional<std::vector<std::string>>> ChannelReader::list_names(std::string_view prefix) const {
    return names_below(m_store, m_prefix, prefix);
}

ChannelStore::ChannelStore(const WritableStore& store, std::string_view channel)
    : m_store(store), m_channel(channel), m_prefix(channel_prefix(channel)) {}

Result<std::optional<std::string>> ChannelStore::read_small(std::string_view name) const {
    return m_store.read_small(named(name));
}

std::string ChannelStore::describe() const { return m_store.describe() + " (channel " + m_channel + ")"; }

Result<std::optional<std::uint64_t>> ChannelStore::size_of(std::string_view name) const {
    return m_store.size_of(named(name));
}

Result<std::optional<std::vector<std::string>>> ChannelStore::list_names(std::string_view prefix) const {
    return names_below(m_store, m_prefix, prefix);
}

Result<std::filesystem::path> ChannelStore::local_archive(std::string_view name) const {
    return m_store.local_archive(named(name));
}

Result<std::filesystem::path> ChannelStore::make_scratch() const { return m_store.make_scratch(); }

void ChannelStore::remove_scratch() const { m_store.remove_scratch(); }

Result<platform::Created> ChannelStore::publish_new(const std::filesystem::path& local, std::string_view name) const {
    return m_store.publish_new(local, named(name));
}

Result<bool> ChannelStore::same_as_local(const std::filesystem::path& local, std::string_view name) const {
    return m_store.same_as_local(local, named(name));
}

Status ChannelStore::replace_catalogue(const std::optional<std::string>& expected, std::string_view text) const {
    const std::string name = named(catalogue_name);
    // Goes through replace_small, since the store's own replace_catalogue takes no name and so
    // could not be pointed at the channel's. A lost race then comes back worded for an ordinary
    // file; it is recognised by its exact text, built from the prefixed name, and reworded as a
    // changed catalogue.
    auto replaced = m_store.replace_small(name, expected, text);
    if (!replaced && replaced.error() == file_changed_text(name)) return fail(catalogue_changed_text);
    return replaced;
}

Status ChannelStore::replace_small(std::string_view name, const std::optional<std::string>& expected,
                                   std::string_view text) const {
    return m_store.replace_small(named(name), expected, text);
}

// Both names lie inside the channel, so this cannot reach the live files; store() and prefix()
// serve copies between the two.
Result<SecondName> ChannelStore::copy_new(std::string_view from, std::string_view to) const {
    return m_store.copy_new(named(from), named(to));
}

Status ChannelStore::remove_file(std::string_view name) const { return m_store.remove_file(named(name)); }

Result<std::optional<FileFacts>> ChannelStore::file_facts(std::string_view name) const {
    return m_store.file_facts(named(name));
}

// One lock record covers the root and its channels, so a push to either holds off the other.
Result<platform::Created> ChannelStore::create_lock(std::string_view record) const { return m_store.create_lock(record); }

void ChannelStore::remove_lock() const { m_store.remove_lock(); }

std::string ChannelStore::lock_location() const { return m_store.lock_location(); }

}  // namespace orlix::publish
