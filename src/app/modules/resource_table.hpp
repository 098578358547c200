#pragma once
// Objects the page refers to by number (rid), such as a found launcher update
// or a verified package. One table per running app; rids are never reused
// within it. Safe to call from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "commands/command_args.hpp"
#include "base/result.hpp"

namespace orlix::modules {

using ResourceId = std::uint32_t;

// Base of everything kept in the table.
class Resource {
public:
    virtual ~Resource() = default;
};

class ResourceTable {
public:
    ResourceId add(std::shared_ptr<Resource> resource);

    // The resource under `rid` when it exists and is a T; else
    // "resource id <rid> is invalid".
    template <class T>
    Result<std::shared_ptr<T>> get(ResourceId rid) const {
        auto typed = std::dynamic_pointer_cast<T>(find(rid));
        if (!typed) return fail(invalid_id(rid));
        return typed;
    }

    // Drops the resource; fails with "resource id <rid> is invalid" when unknown.
    Status close(ResourceId rid);

    std::size_t size() const;

    static std::string invalid_id(ResourceId rid);

private:
    std::shared_ptr<Resource> find(ResourceId rid) const;

    mutable std::mutex m_mutex;
    std::map<ResourceId, std::shared_ptr<Resource>> m_resources;
    ResourceId m_next = 1;
};

// Reads a rid argument: a JSON integer from 0 to 2^32-1.
Result<ResourceId> resource_id_arg(const CommandArgs& args, std::string_view key);

}  // namespace orlix::modules
