#pragma once
// Registers every module command the launcher answers, module by module in
// the shell's order: link opening, opener, self-update, process (and the
// built-in app, event and resources modules).

#include "app/modules/module_router.hpp"

namespace orlix::modules {

void register_modules(ModuleRegistry& registry);

}  // namespace orlix::modules
