/*
 * One call fills the registry, core plugins first and then the updater, whose bodies replace
 * earlier ones of the same name.
 */
#include "app/plugins/modules.hpp"

#include "app/plugins/core_plugins.hpp"
#include "app/plugins/updater_plugin.hpp"

namespace orlix::plugins {

void register_modules(PluginRegistry& registry) {
    register_core_plugins(registry);
    self_update::register_updater_plugin(registry);
}

}  // namespace orlix::plugins
