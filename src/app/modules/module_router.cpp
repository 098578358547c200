#include "app/modules/module_router.hpp"

#include <memory>

#include "app/command_guard.hpp"
#include "app/modules/acl.hpp"

namespace orlix::modules {

void ModuleRegistry::add(std::string name, ModuleBody body) { m_bodies[std::move(name)] = std::move(body); }

const ModuleBody* ModuleRegistry::find(std::string_view name) const {
    const auto it = m_bodies.find(name);
    return it == m_bodies.end() ? nullptr : &it->second;
}

bool ModuleRouter::route(std::string_view name, Json args, PageId page, Reply reply) const {
    if (!is_module_command(name)) return false;
    if (auto allowed = check_permission(name); !allowed) {
        reply(allowed.failure());
        return true;
    }
    const ModuleBody* body = m_registry.find(name);
    if (!body) {
        reply(fail(command_not_found(name)));
        return true;
    }

    struct Call {
        std::string name;
        Json args;
    };
    auto call = std::make_shared<Call>(Call{std::string(name), std::move(args)});
    auto answer = std::make_shared<Reply>(std::move(reply));  // kept here too: a refused task answers nothing
    auto posted = m_services.context.runtime.workers.post([this, body, call, page, answer] {
        (*answer)(run_guarded([&]() -> Result<std::string> {
            const std::string_view full = call->name;
            const CommandArgs reader(full.substr(full.find('|') + 1), call->args);
            auto result = (*body)(ModuleCall{reader, m_services, page});
            if (!result) return result.failure();
            return to_compact_json(*result);
        }));
    });
    if (!posted) (*answer)(posted.failure());
    return true;
}

}  // namespace orlix::modules
