#pragma once
// The names of a store's files: "/" between components, relative to its root.

#include <string>
#include <string_view>

namespace orlix::publish {

// Whether a name stays inside the store's tree: "/"-separated components,
// none of them empty, "." or "..", and no backslash (a separator on Windows).
// Every name a command is given, reads from a listing or a catalogue, or
// builds from a prefix is held to it before the store touches anything.
bool is_store_name(std::string_view name);

// "The name "<name>" leaves the store's tree (an empty, "." or ".." component, or a backslash)."
std::string outside_store_text(std::string_view name);

}  // namespace orlix::publish
