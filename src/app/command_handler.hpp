#pragma once
// Routes the ten backend commands by exact, case-sensitive name.
// get_default_install_dir answers on the calling thread; the other nine run
// as independent tasks on the runtime's workers, so handle() returns at once.

#include <functional>
#include <string>
#include <string_view>

#include "commands/command_context.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace orlix {

// The outcome of one call: compact JSON text of the result, or the failure text.
using Reply = std::function<void(Result<std::string>)>;

class CommandHandler {
public:
    explicit CommandHandler(CommandContext context) : m_context(context) {}

    // Starts the command and returns true; `reply` is called exactly once, on
    // the calling thread or a worker. Returns false, without calling `reply`,
    // when `name` is none of the ten commands.
    bool handle(std::string_view name, Json args, Reply reply) const;

    static bool is_command(std::string_view name);

private:
    CommandContext m_context;
};

// "Command <name> not found", the answer to an unknown name.
std::string command_not_found(std::string_view name);

}  // namespace orlix
