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
#include "app/plugins/event_listeners.hpp"
#include "app/plugins/host_services.hpp"
#include "app/plugins/page_channel.hpp"
#include "app/plugins/resource_table.hpp"

namespace orlix::plugins {

// Everything a module command may use. References outlive every call.
struct PluginServices {
    CommandContext context;
    ResourceTable& resources;
    EventListeners& listeners;
    HostServices& host;
    PageChannel& pages;
};

// One call of a module command. `args` reads arguments under the command's
// short name (the part after '|'), as the argument error texts name it.
struct PluginCall {
    const CommandArgs& args;
    const PluginServices& services;
    PageId page;  // the calling page, for listeners and channels
};

using PluginBody = std::function<Result<Json>(const PluginCall&)>;

class PluginRegistry {
public:
    // `name` in full form, e.g. "plugin:updater|check". A second add replaces the first.
    void add(std::string name, PluginBody body);
    const PluginBody* find(std::string_view name) const;

private:
    std::map<std::string, PluginBody, std::less<>> m_bodies;
};

class PluginRouter {
public:
    explicit PluginRouter(PluginServices services) : m_services(services) {}

    PluginRegistry& registry() { return m_registry; }

    // Answers a module command through `reply` (exactly once, on this thread
    // or a worker) and returns true; returns false, without calling `reply`,
    // for names that are not module commands.
    bool route(std::string_view name, Json args, PageId page, Reply reply) const;

private:
    PluginServices m_services;
    PluginRegistry m_registry;
};

}  // namespace orlix::plugins
