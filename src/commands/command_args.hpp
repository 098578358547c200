#pragma once
// Reading a command's arguments by key, with the argument error texts of the
// command boundary:
//   invalid args `<key>` for command `<command>`: <cause>
// where the cause is "command <command> missing required key <key>" or the
// JSON reader's description of a type mismatch.

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace orlix {

class CommandArgs {
public:
    CommandArgs(std::string_view command, const Json& args) : m_command(command), m_args(args) {}

    std::string_view command() const { return m_command; }

    // The value under `key`, or the missing-key argument error.
    Result<const Json*> value(std::string_view key) const;
    // A JSON string under `key`.
    Result<std::string> string(std::string_view key) const;

    // The argument error text for `key` with the given cause.
    std::string argument_error(std::string_view key, std::string_view cause) const;

private:
    std::string_view m_command;
    const Json& m_args;
};

// The reader's description of a value of the wrong type, such as
// "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected);

}  // namespace orlix
