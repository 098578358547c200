#include "app/plugins/modules.hpp"

#include "app/plugins/core_plugins.hpp"

namespace orlix::plugins {

void register_modules(PluginRegistry& registry) {
    register_core_plugins(registry);
    // The self-update module adds plugin:updater|check, download and install here.
}

}  // namespace orlix::plugins
