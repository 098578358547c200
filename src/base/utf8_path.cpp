#include "base/utf8_path.hpp"

#include <type_traits>

#include "base/text_encoding.hpp"

namespace orlix {
namespace {

// One overload per native form, chosen by the path's own string type: UTF-16
// units on Windows, bytes elsewhere. Each system uses one of each pair.
template <class Native>
using NativeTag = std::type_identity<Native>;

[[maybe_unused]] std::string native_from_utf8(std::string_view text, NativeTag<std::string>) { return std::string(text); }

[[maybe_unused]] std::wstring native_from_utf8(std::string_view text, NativeTag<std::wstring>) {
    const std::u16string units = text::to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

[[maybe_unused]] std::string lossy_text(const std::string& bytes) { return text::utf8_lossy(bytes); }

[[maybe_unused]] std::string lossy_text(const std::wstring& units) {
    return text::from_utf16_lossy(std::u16string(units.begin(), units.end()));
}

[[maybe_unused]] std::optional<std::string> exact_text(const std::string& bytes) { return bytes; }

// Exact when the text names the same units again: an unpaired surrogate,
// replaced by U+FFFD, does not.
[[maybe_unused]] std::optional<std::string> exact_text(const std::wstring& units) {
    std::string text = lossy_text(units);
    if (native_from_utf8(text, NativeTag<std::wstring>{}) != units) return std::nullopt;
    return text;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(native_from_utf8(text, NativeTag<std::filesystem::path::string_type>{}));
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) { return exact_text(path.native()); }

std::string path_to_utf8_lossy(const std::filesystem::path& path) { return lossy_text(path.native()); }

}  // namespace orlix
