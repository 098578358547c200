#pragma once
// The permission table of the page's module commands ("plugin:<module>|<command>").
// Window `main` holds one capability, "orlix-launcher"; a module command that
// it does not list is refused before anything runs. The ten backend commands
// are not module commands and are never looked up here.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix::modules {

inline constexpr std::string_view capability_id = "orlix-launcher";
inline constexpr std::string_view main_window = "main";

// True for names of the form "plugin:<module>|<command>".
bool is_module_command(std::string_view name);

// Every module command the capability permits, in full form.
std::span<const std::string_view> permitted_commands();

bool is_permitted(std::string_view name);

// Ok when `name` is permitted, else "Command <name> not allowed by ACL".
Status check_permission(std::string_view name);

}  // namespace orlix::modules
