/*
 * Judges names and versions before they are published, and gives the first reason against one as a
 * full sentence. name_refusal checks the whole path, then each component, and last asks the
 * launcher's own Windows rule. case_clashes looks at the paths together: it compares the case_key
 * of every path and of every directory above it, and case_key folds one code point at a time to
 * upper case. No state is kept between calls.
 */
#include "tools/publish/rules/name_rule.hpp"

#include <map>

#include "base/utf8.hpp"
#include "commands/updater/windows_names.hpp"

namespace orlix::publish {
namespace {

// Control bytes are shown as \x and two hex digits, so a line feed in a name appears as \x0a and
// does not break the message. Bytes from 0x80 up pass as they are, also when the name is not
// UTF-8.
std::string in_quotes(std::string_view path) {
    std::string text = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char digits[] = "0123456789abcdef";
            text.append("\\x").push_back(digits[byte >> 4]);
            text.push_back(digits[byte & 15]);
            continue;
        }
        text.push_back(c);
    }
    return text + "\"";
}

std::string refusal(std::string_view path, std::string_view why) {
    std::string text = "The name ";
    text.append(in_quotes(path)).append(" cannot be published: ").append(why).append(".");
    return text;
}

// Takes the byte unsigned: as a signed char, the UTF-8 bytes from 0x80 up would be negative and
// count as below 0x20.
bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// What the tool refuses beyond the launcher's Windows rule.
std::optional<std::string> component_refusal(std::string_view path, std::string_view component) {
    // Catches "a//b" and also a trailing "/", after which the loop in name_refusal still looks at
    // one empty component.
    if (component.empty()) return refusal(path, "it holds an empty component");
    // The launcher reads "." as no step at all; a published name has none.
    if (component == ".") return refusal(path, "a component ends in a dot, which Windows drops");
    if (component.front() == ' ') return refusal(path, "a component begins with a space, which the file list trims");
    return std::nullopt;
}

// Maps one code point to one code point. Letters outside the ranges below come back unchanged, so
// names that differ only in the case of such a letter get different keys.
char32_t fold_code_point(char32_t cp) {
    if (cp >= U'a' && cp <= U'z') return cp - 0x20;
    // 0xF7 is the division sign, which sits among the lower-case letters and has no case.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;  // Latin-1
    // The upper case of this letter lies outside Latin-1, so the offset of 0x20 does not fit it.
    if (cp == 0xFF) return 0x178;
    if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
        // Latin Extended-A pairs upper/lower on even/odd code points, shifted by one from 0x139 to 0x148 and 0x179 on.
        const bool shifted = (cp >= 0x139 && cp <= 0x148) || cp >= 0x179;
        // 0x101 is odd and folds to 0x100; 0x13A is even but in the shifted range, and folds to
        // 0x139.
        const bool is_lower = shifted ? (cp % 2 == 0) : (cp % 2 == 1);
        return is_lower ? cp - 1 : cp;
    }
    // 0x3C2 is the final sigma; the offset would take it to 0x3A2, which is no letter.
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 0x20;  // Greek
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;                  // Cyrillic
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    return cp;
}

// Writes one to four bytes by the size of the code point: 0x416 gives D0 96.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<std::string> name_refusal(std::string_view path) {
    if (path.empty()) return refusal(path, "it is empty");
    // Comes before the checks that go byte by byte: in valid UTF-8 a byte below 0x80 is always a
    // character of its own, so a "/" or ":" found below is a real one.
    if (!utf8::is_valid(path)) return refusal(path, "it is not UTF-8");
    if (utf8::trim_whitespace(path).size() != path.size()) {
        return refusal(path, "it begins or ends with white space, which manifest.txt cannot carry");
    }
    // Looks in the whole path, so "a..b" is refused as well as a ".." component.
    if (path.find("..") != std::string_view::npos) return refusal(path, "it holds \"..\", which the launcher skips");
    if (path.find('\\') != std::string_view::npos) return refusal(path, "it holds \"\\\", which the launcher reads as a separator");
    if (path.front() == '/') return refusal(path, "it begins with \"/\"");
    if (path.size() >= 2 && path[1] == ':') return refusal(path, "it begins with a drive prefix");
    for (const char c : path) {
        if (is_control(static_cast<unsigned char>(c))) return refusal(path, "it holds a control character");
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view component = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (auto refused = component_refusal(path, component)) return refused;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Whatever the Windows launcher would skip, for the launcher's own reason.
    if (auto reason = updater::windows_names::unsafe_reason(path)) return refusal(path, *reason);
    return std::nullopt;
}

// Control characters are looked for before white space, so a version that ends in a line feed is
// refused for the control character.
std::optional<std::string> version_refusal(std::string_view version) {
    const auto refused = [&](std::string_view why) {
        std::string text = "The version \"";
        text.append(version).append("\" cannot be published: ").append(why).append(".");
        return std::optional<std::string>(std::move(text));
    };
    if (version.empty()) return refused("it is empty");
    if (!utf8::is_valid(version)) return refused("it is not UTF-8");
    for (const char c : version) {
        if (c == '/' || c == '\\' || c == ':') return refused(std::string("it cannot name a file (it holds \"") + c + "\")");
        if (is_control(static_cast<unsigned char>(c))) return refused("it cannot name a file (it holds a control character)");
    }
    if (utf8::trim_whitespace(version).size() != version.size()) {
        return refused("it begins or ends with white space, which version.txt loses");
    }
    return std::nullopt;
}

std::string case_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t before = pos;
        const long cp = utf8::decode(name, pos);
        // Bytes that cannot be decoded are taken over unfolded, together with all that follows
        // them. The test on pos keeps the loop from standing still.
        if (cp < 0 || pos == before) {
            key.append(name.substr(before));
            return key;
        }
        append_utf8(key, fold_code_point(static_cast<char32_t>(cp)));
    }
    return key;
}

// Keeps the first spelling of each key and compares later ones with it. "Data/a" and "data/b" give
// one text, for the directories, since DATA/A and DATA/B are different keys. The order of the
// paths decides only which spelling comes first and the order of the texts.
std::vector<std::string> case_clashes(const std::vector<std::string>& sorted_paths) {
    // Every path and every directory on the way to it, by its case key.
    std::map<std::string, std::string> first_spelling;
    std::map<std::string, bool> reported;
    std::vector<std::string> texts;
    for (const std::string& path : sorted_paths) {
        std::size_t end = 0;
        for (;;) {
            end = path.find('/', end);
            // At the last component `end` is npos, and the prefix is the whole path.
            const std::string prefix = path.substr(0, end);
            const auto [it, added] = first_spelling.try_emplace(case_key(prefix), prefix);
            // Meeting the same spelling again is normal, as files share their directories.
            // `reported` allows one text per key, so a third spelling is not named.
            if (!added && it->second != prefix && !reported[it->first]) {
                reported[it->first] = true;
                texts.push_back("The names \"" + it->second + "\" and \"" + prefix +
                                "\" cannot both be published: they are equal but for letter case, and Windows would "
                                "take them for one.");
            }
            if (end == std::string::npos) break;
            ++end;
        }
    }
    return texts;
}

}  // namespace orlix::publish
