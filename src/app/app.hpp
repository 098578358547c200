#pragma once
// One running launcher, or one orlix-invoke call: the settings, the runtime,
// the handle table, the ten commands and the module commands. The caller
// brings what differs between the two: where events go, the listener table
// they are read from, the host services and the way to page callbacks.

#include <string_view>

#include "app/command_handler.hpp"
#include "app/modules/module_router.hpp"
#include "base/settings.hpp"
#include "base/task_pool.hpp"
#include "platform/platform.hpp"

namespace orlix {

struct AppParts {
    EventSink& events;
    modules::EventListeners& listeners;
    modules::HostServices& host;
    modules::PageChannel& pages;
};

class App {
public:
    App(Settings settings, AppParts parts);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Routes one call of `page`: the ten commands, then module commands, else
    // "Command <name> not found". `reply` is called exactly once, on this
    // thread or a worker.
    void call(std::string_view name, Json args, modules::PageId page, Reply reply);

    const Settings& settings() const { return m_settings; }
    modules::ResourceTable& resources() { return m_resources; }
    modules::ModuleRegistry& module_registry() { return m_modules.registry(); }

private:
    const Settings m_settings;
    const platform::SystemPlatform m_platform;
    modules::ResourceTable m_resources;
    CommandHandler m_commands;
    modules::ModuleRouter m_modules;
    // Last, so it is destroyed first: its destructor waits for the running
    // tasks, which use the members above.
    Runtime m_runtime;
};

}  // namespace orlix
