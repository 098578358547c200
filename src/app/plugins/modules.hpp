#pragma once
// Registers every module command the launcher answers, module by module in
// the shell's order: link opening, opener, self-update, process (and the
// built-in app, event and resources modules).

#include "app/plugins/plugin_router.hpp"

namespace orlix::plugins {

void register_modules(PluginRegistry& registry);

}  // namespace orlix::plugins
