/*
 * Looks up command arguments and words the failures; string builds on value, and both pass their
 * causes through argument_error.
 */
#include "commands/command_args.hpp"

namespace orlix {

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

std::string CommandArgs::argument_error(std::string_view key, std::string_view cause) const {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(m_command).append("`: ").append(cause);
    return text;
}

Result<const Json*> CommandArgs::value(std::string_view key) const {
    // Arguments that are not an object are reported as a missing key, not as a type mismatch.
    if (m_args.is_object()) {
        const auto it = m_args.find(key);
        // Points into the JSON this object refers to, so the result must not outlive that JSON.
        if (it != m_args.end()) return &*it;
    }
    std::string cause = "command ";
    cause.append(m_command).append(" missing required key ").append(key);
    return fail(argument_error(key, cause));
}

Result<std::string> CommandArgs::string(std::string_view key) const {
    auto found = value(key);
    if (!found) return found.failure();
    const Json& json = **found;
    if (!json.is_string()) return fail(argument_error(key, invalid_type(json, "a string")));
    return json.get<std::string>();
}

}  // namespace orlix
