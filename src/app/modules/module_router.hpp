#pragma once
// Routes the page's module commands ("plugin:<module>|<command>"): the
// permission table first, then the registration table. A refused command
// fails with "Command <name> not allowed by ACL" and does not run; a permitted
// one that nothing registered fails with "Command <name> not found". Bodies
// run as tasks on the runtime's workers, never on the routing thread.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "commands/command_args.hpp"
#include "commands/command_context.hpp"
#include "app/command_handler.hpp"
#include "app/modules/event_listeners.hpp"
#include "app/modules/host_services.hpp"
#include "app/modules/page_channel.hpp"
#include "app/modules/resource_table.hpp"

namespace orlix::modules {

// Everything a module command may use. References outlive every call.
struct ModuleServices {
    CommandContext context;
    ResourceTable& resources;
    EventListeners& listeners;
    HostServices& host;
    PageChannel& pages;
};

// One call of a module command. `args` reads arguments under the command's
// short name (the part after '|'), as the argument error texts name it.
struct ModuleCall {
    const CommandArgs& args;
    const ModuleServices& services;
    PageId page;  // the calling page, for listeners and channels
};

using ModuleBody = std::function<Result<Json>(const ModuleCall&)>;

class ModuleRegistry {
public:
    // `name` in full form, e.g. "plugin:updater|check". A second add replaces the first.
    void add(std::string name, ModuleBody body);
    const ModuleBody* find(std::string_view name) const;

private:
    std::map<std::string, ModuleBody, std::less<>> m_bodies;
};

class ModuleRouter {
public:
    explicit ModuleRouter(ModuleServices services) : m_services(services) {}

    ModuleRegistry& registry() { return m_registry; }

    // Answers a module command through `reply` (exactly once, on this thread
    // or a worker) and returns true; returns false, without calling `reply`,
    // for names that are not module commands.
    bool route(std::string_view name, Json args, PageId page, Reply reply) const;

private:
    ModuleServices m_services;
    ModuleRegistry m_registry;
};

}  // namespace orlix::modules
