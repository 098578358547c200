// libFuzzer target: any bytes as a game's manifest.txt, read into the set of
// paths the clean-up keeps, under Linux's and under Windows' rules for names.
// Properties: only text that is not UTF-8 is refused; CR LF line ends keep the
// same set as LF; Windows' rules, which pass over more lines, keep no more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "commands/updater/keep_set.hpp"
#include "fuzz_support.hpp"
#include "platform/name_key.hpp"

using namespace orlix;
using namespace orlix::updater;
using orlix::fuzz::require;

namespace {

std::filesystem::path as_given(const std::filesystem::path& path) { return path; }

std::string with_crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::filesystem::path install_dir = "/games/orlix";
    const auto linux_set = keep_set_from_manifest(text, install_dir, &as_given, NameRules::Linux);
    const auto windows_set = keep_set_from_manifest(text, install_dir, &as_given, NameRules::Windows);
    const auto host_set = keep_set_from_manifest(text, install_dir, &platform::name_key);
    require(linux_set.ok() == utf8::is_valid(text), "only text that is not UTF-8 is refused");
    require(windows_set.ok() == linux_set.ok() && host_set.ok() == linux_set.ok(), "the rules refuse the same texts");
    if (!linux_set) {
        require(linux_set.error() == "stream did not contain valid UTF-8", "the refusal's text");
        return 0;
    }
    require(windows_set->size() <= linux_set->size(), "Windows' rules keep no more");
    const auto crlf = keep_set_from_manifest(with_crlf(text), install_dir, &as_given, NameRules::Linux);
    require(crlf.ok() && crlf->size() == linux_set->size(), "CR LF line ends keep the same set");
    return 0;
}
