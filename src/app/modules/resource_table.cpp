#include "app/modules/resource_table.hpp"

#include <limits>

namespace orlix::modules {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(m_mutex);
    const ResourceId rid = m_next++;
    m_resources.emplace(rid, std::move(resource));
    return rid;
}

Status ResourceTable::close(ResourceId rid) {
    std::shared_ptr<Resource> dropped;  // released outside the lock
    std::lock_guard lock(m_mutex);
    const auto it = m_resources.find(rid);
    if (it == m_resources.end()) return fail(invalid_id(rid));
    dropped = std::move(it->second);
    m_resources.erase(it);
    return Ok{};
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_resources.size();
}

std::string ResourceTable::invalid_id(ResourceId rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_resources.find(rid);
    if (it == m_resources.end()) return nullptr;
    return it->second;
}

Result<ResourceId> resource_id_arg(const CommandArgs& args, std::string_view key) {
    auto found = args.value(key);
    if (!found) return found.failure();
    const Json& json = **found;
    if (!json.is_number_integer()) return fail(args.argument_error(key, invalid_type(json, "u32")));
    // An integer of the right type but outside 0..2^32-1 is a wrong value, not a wrong type.
    const bool negative = !json.is_number_unsigned() && json.get<std::int64_t>() < 0;
    if (negative || json.get<std::uint64_t>() > std::numeric_limits<ResourceId>::max()) {
        return fail(args.argument_error(key, "invalid value: " + describe_unexpected(json) + ", expected u32"));
    }
    return static_cast<ResourceId>(json.get<std::uint64_t>());
}

}  // namespace orlix::modules
