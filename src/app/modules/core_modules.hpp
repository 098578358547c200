#pragma once
// The module commands the launcher implements itself: the application's
// version, events, handles, link opening, the opener and the process restart.
// The self-update module registers its own.

#include "app/modules/module_router.hpp"

namespace orlix::modules {

void register_core_modules(ModuleRegistry& registry);

// Failure texts of the link commands.
std::string not_allowed_to_open(std::string_view target);

}  // namespace orlix::modules
