#pragma once
// Which names a build may hold and which versions a push may carry: one rule,
// the same on every host, so that a name published from Linux works on a
// player's Windows and the launcher neither skips nor misplaces it. Pure logic.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlix::publish {

// Why the build-relative path (UTF-8 bytes, "/" between components) cannot be
// published, or none when it can. Refused: invalid UTF-8, ".." anywhere, "\"
// anywhere, a leading "/", an empty component, a drive prefix, a control
// character, a component beginning with a space, and every name the Windows
// launcher would skip (updater::windows_names::unsafe_reason, whose reason the
// refusal gives): any of : < > " | ? *, a reserved device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, with or without extension, in any letter case) as any
// component, a component ending in a dot or a space, a component shaped like
// an 8.3 short name (GAMEDA~1.PAK).
std::optional<std::string> name_refusal(std::string_view path);

// Why the version cannot be published, or none: it must be non-empty UTF-8
// that can name a file (no "/", "\", ":", NUL or other control character) and
// that holds no white space at either end (version.txt is read trimmed).
std::optional<std::string> version_refusal(std::string_view version);

// One text per group of paths (or directories on the way to them) that are
// equal but for letter case, which Windows would merge into one.
std::vector<std::string> case_clashes(const std::vector<std::string>& sorted_paths);

// The letter-case key under which two names clash: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters folded to upper case.
std::string case_key(std::string_view name);

}  // namespace orlix::publish
