/*
 * Looks a backend command up by name and answers it either directly on the calling thread or from
 * a worker task. For a task, the arguments and the reply move into shared storage, the table entry
 * supplies the body, and the body's result, failure or exception becomes the single answer.
 */
#include "app/command_handler.hpp"

#include <array>
#include <memory>

#include "app/command_guard.hpp"
#include "commands/command_args.hpp"
#include "commands/auth/auth_commands.hpp"
#include "commands/launcher/launcher_commands.hpp"
#include "commands/updater/updater_commands.hpp"

namespace orlix {
namespace {

using CommandBody = Result<Json> (*)(const CommandArgs&, const CommandContext&);

struct AsyncCommand {
    std::string_view name;
    CommandBody body;
};

// The table has static storage, so the entry pointer that find_async returns stays valid in a task
// that runs after handle() has returned.
constexpr std::array<AsyncCommand, 9> async_commands{{
    {"login", &auth::run_login},
    {"logout", &auth::run_logout},
    {"validate_session", &auth::run_validate_session},
    {"store_token", &auth::run_store_token},
    {"load_token", &auth::run_load_token},
    {"delete_token", &auth::run_delete_token},
    {"launch_game", &launcher::run_launch_game},
    {"check_version", &updater::run_check_version},
    {"download_update", &updater::run_download_update},
}};

constexpr std::string_view sync_command = "get_default_install_dir";

const AsyncCommand* find_async(std::string_view name) {
    for (const auto& command : async_commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace

std::string command_not_found(std::string_view name) {
    std::string text = "Command ";
    text.append(name).append(" not found");
    return text;
}

bool CommandHandler::is_command(std::string_view name) { return name == sync_command || find_async(name) != nullptr; }

bool CommandHandler::handle(std::string_view name, Json args, Reply reply) const {
    if (name == sync_command) {
        reply(to_compact_json(Json(launcher::get_default_install_dir(m_context.platform))));
        return true;
    }
    const AsyncCommand* command = find_async(name);
    if (!command) return false;

    // A std::function needs a copyable closure; sharing the arguments means that copying it does
    // not copy the JSON, and they live until the task is done.
    auto call_args = std::make_shared<Json>(std::move(args));
    auto answer = std::make_shared<Reply>(std::move(reply));  // kept here too: a refused task answers nothing
    auto posted = m_context.runtime.workers.post([context = m_context, command, call_args, answer] {
        (*answer)(run_guarded([&]() -> Result<std::string> {
            const CommandArgs reader(command->name, *call_args);
            auto result = command->body(reader, context);
            if (!result) return result.failure();
            // Turning the result into text also happens inside run_guarded, so an exception thrown
            // here still becomes an answer.
            return to_compact_json(*result);
        }));
    });
    if (!posted) (*answer)(posted.failure());
    // True even after a refused post: the name was known and the reply has been called.
    return true;
}

}  // namespace orlix
