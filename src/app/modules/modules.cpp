#include "app/modules/modules.hpp"

#include "app/modules/core_modules.hpp"
#include "app/modules/self_update_module.hpp"

namespace orlix::modules {

void register_modules(ModuleRegistry& registry) {
    register_core_modules(registry);
    self_update::register_self_update_module(registry);
}

}  // namespace orlix::modules
