#pragma once
// A channel: a store of its own below "channels/<name>/" of another store,
// with its own catalogue, archives and side files. A test build of the
// launcher whose content store address ends in "/channels/<name>" installs
// from it; players, reading the root, never see it. The views below prefix
// every name, so a channel works on any kind of store. A channel shares its
// store's lock and scratch directory: one push at a time per store, channels
// included.

#include <optional>
#include <string>
#include <string_view>

#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// "channels/<name>/"
std::string channel_prefix(std::string_view channel);

// A channel's name is one plain path component: letters, digits, ".", "_"
// and "-", not beginning with a dot, at most 64 bytes. The text says why not.
std::optional<std::string> channel_name_refusal(std::string_view channel);

// The channels a store holds: every "channels/<name>/version-history.json".
// None when the store cannot list.
Result<std::optional<std::vector<std::string>>> list_channels(const StoreReader& store);

class ChannelReader final : public StoreReader {
public:
    ChannelReader(const StoreReader& store, std::string_view channel);
    Result<std::optional<std::string>> read_small(std::string_view name) const override;
    std::string describe() const override;
    Result<std::optional<std::uint64_t>> size_of(std::string_view name) const override;
    Result<std::optional<std::vector<std::string>>> list_names(std::string_view prefix) const override;

private:
    const StoreReader& m_store;
    std::string m_channel;
    std::string m_prefix;
};

class ChannelStore final : public WritableStore {
public:
    ChannelStore(const WritableStore& store, std::string_view channel);
    Result<std::optional<std::string>> read_small(std::string_view name) const override;
    std::string describe() const override;
    Result<std::optional<std::uint64_t>> size_of(std::string_view name) const override;
    Result<std::optional<std::vector<std::string>>> list_names(std::string_view prefix) const override;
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
    Result<std::optional<FileFacts>> file_facts(std::string_view name) const override;
    Result<platform::Created> create_lock(std::string_view record) const override;
    void remove_lock() const override;
    std::string lock_location() const override;

    const WritableStore& store() const { return m_store; }
    const std::string& prefix() const { return m_prefix; }
    const std::string& name() const { return m_channel; }

private:
    std::string named(std::string_view name) const { return m_prefix + std::string(name); }

    const WritableStore& m_store;
    std::string m_channel;
    std::string m_prefix;
};

}  // namespace orlix::publish
