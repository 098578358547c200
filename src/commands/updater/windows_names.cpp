#include "commands/updater/windows_names.hpp"

#include <array>

namespace orlix::updater {
namespace windows_names {
namespace {

constexpr std::array<std::string_view, 22> reserved_device_names = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Folds only a to z and ignores the locale; bytes of multi-byte UTF-8 characters pass unchanged.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::optional<std::string> component_reason(std::string_view component) {
    if (component.empty() || component == ".") return std::nullopt;
    if (is_reserved_device_name(component)) return quoted(component) + " is a reserved device name on Windows";
    if (component.back() == '.') return "a component ends in a dot, which Windows drops";
    if (component.back() == ' ') return "a component ends in a space, which Windows drops";
    if (has_short_name_shape(component)) {
        return quoted(component) + " has the shape of a Windows short name, which can open another file";
    }
    return std::nullopt;
}

}  // namespace

// Only the part before the first dot counts, in any letter case: "nul.txt" and "Con.tar.gz" match,
// "console" does not.
bool is_reserved_device_name(std::string_view component) {
    const std::string_view stem = component.substr(0, component.find('.'));
    for (const auto name : reserved_device_names) {
        if (equal_ignoring_ascii_case(stem, name)) return true;
    }
    return false;
}

bool is_forbidden_character(char c) { return std::string_view(":<>\"|?*").find(c) != std::string_view::npos; }

bool is_control_character(char c) {
    // Where char is signed, the cast makes UTF-8 bytes count as 128 and up instead of as negative
    // numbers.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte < 0x20;
}

bool ends_in_dot_or_space(std::string_view component) {
    return !component.empty() && (component.back() == '.' || component.back() == ' ');
}

// Accepts a stem of at most 8 characters that ends in a tilde and digits, with 1 to 6 characters
// before the tilde, and an optional extension of 1 to 3. "PROGRA~1.TXT" fits, with the tilde at
// index 6 and a stem of 8; "~1" has nothing before the tilde, and "file~1.json" has too long an
// extension.
bool has_short_name_shape(std::string_view component) {
    const std::size_t dot = component.find('.');
    const std::string_view stem = component.substr(0, dot);
    if (dot != std::string_view::npos) {
        const std::string_view extension = component.substr(dot + 1);
        if (extension.empty() || extension.size() > 3 || extension.find('.') != std::string_view::npos) return false;
    }
    const std::size_t tilde = stem.rfind('~');
    if (tilde == std::string_view::npos || tilde == 0 || tilde > 6 || stem.size() > 8) return false;
    const std::string_view digits = stem.substr(tilde + 1);
    if (digits.empty()) return false;
    for (const char c : digits) {
        if (!is_digit(c)) return false;
    }
    return true;
}

std::optional<std::string> unsafe_reason(std::string_view name) {
    for (const char c : name) {
        if (is_control_character(c)) return "it holds a control character";
        if (is_forbidden_character(c)) return "it holds " + quoted(std::string_view(&c, 1)) + ", which Windows does not allow in names";
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (auto reason = component_reason(name.substr(start, end - start))) return reason;
        start = end + 1;
    }
    return std::nullopt;
}

bool is_unsafe_name(std::string_view name) { return unsafe_reason(name).has_value(); }

}  // namespace windows_names

// Under rules other than Windows' every name passes, so "aux.txt" remains an ordinary file name
// there.
bool is_unsafe_name_on(NameRules rules, std::string_view name) {
    return rules == NameRules::Windows && windows_names::is_unsafe_name(name);
}

}  // namespace orlix::updater
