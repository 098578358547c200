#pragma once
// Names that are harmless on Linux but reach something else on Windows: a
// device (CON, COM1.txt), another file (GAMEDA~1.PAK is the short name of
// GameData.pak; "a." and "a " are "a"), a file's alternate data stream
// ("Orlix.exe:Zone.Identifier"), or that the system refuses outright (<, >,
// ", |, ?, *, control characters). Pure logic, no disk query: the same
// answers on every system, so that a table of cases runs everywhere. The
// updater applies the rule where the installation lives on Windows; the
// publishing tool refuses a name for the reason this rule gives, so that
// nothing is published that the launcher would skip.

#include <optional>
#include <string>
#include <string_view>

namespace orlix::updater {

// Which system's names the updater's path handling guards against.
enum class NameRules { Linux, Windows };

#ifdef _WIN32
inline constexpr NameRules host_name_rules = NameRules::Windows;
#else
inline constexpr NameRules host_name_rules = NameRules::Linux;
#endif

namespace windows_names {

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any letter case, with or
// without an extension ("con.tar.gz" names the device too; "CONSOLE" does not).
bool is_reserved_device_name(std::string_view component);

// One of : < > " | ? * (":" opens an alternate data stream or a drive).
bool is_forbidden_character(char c);

// Bytes 1 to 31: the system refuses them in names (NUL ends the name).
bool is_control_character(char c);

// The system drops a final dot or space when it resolves a name, so "a." or
// "a " opens "a".
bool ends_in_dot_or_space(std::string_view component);

// The shape of a generated 8.3 short name: one to six characters, "~", one or
// more digits (eight characters at most before the extension), and an
// optional extension of one to three characters. Such a name can open an
// existing file with a long name.
bool has_short_name_shape(std::string_view component);

// Why the name is unsafe: any component of it (separated by "/" or "\") is
// one of the above, or it holds a forbidden or control character anywhere.
// Empty and "." components name no step and pass. The reason completes a
// sentence about the name, the first piece found:
//   "it holds a control character"
//   "it holds "<c>", which Windows does not allow in names"
//   ""<component>" is a reserved device name on Windows"
//   "a component ends in a dot, which Windows drops"
//   "a component ends in a space, which Windows drops"
//   ""<component>" has the shape of a Windows short name, which can open another file"
// None for a safe name.
std::optional<std::string> unsafe_reason(std::string_view name);

// Whether unsafe_reason gives a reason.
bool is_unsafe_name(std::string_view name);

}  // namespace windows_names

// Whether the name is unsafe under `rules`: never under Linux's, the pieces
// above under Windows'.
bool is_unsafe_name_on(NameRules rules, std::string_view name);

}  // namespace orlix::updater
