/*
 * Builds one launcher's parts and sends each call to the backend commands first, then to the
 * modules, answering unclaimed names with a failure.
 */
#include "app/app.hpp"

#include "app/modules/modules.hpp"

namespace orlix {

// m_runtime is passed on here before it is constructed, since it is declared last, so these
// constructors must not use it.
App::App(Settings settings, AppParts parts)
    : m_settings(std::move(settings)),
      m_commands(CommandContext{m_settings, parts.events, m_runtime, m_platform.get()}),
      m_modules(modules::ModuleServices{CommandContext{m_settings, parts.events, m_runtime, m_platform.get()}, m_resources,
                                        parts.listeners, parts.host, parts.pages}) {
    modules::register_modules(m_modules.registry());
}

void App::call(std::string_view name, Json args, modules::PageId page, Reply reply) {
    if (CommandHandler::is_command(name)) {
        m_commands.handle(name, std::move(args), std::move(reply));
        return;
    }
    // Passed without a move, because the failure below still needs reply when no module takes the
    // name.
    if (m_modules.route(name, std::move(args), page, reply)) return;
    reply(fail(command_not_found(name)));
}

}  // namespace orlix
