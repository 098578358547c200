// libFuzzer target: any bytes as a store's file list (files/<v>.txt).
// Properties: a list that reads is sorted without repeats, writes back to a
// text that reads the same, and finds each of its records by path; the
// manifest.txt written from it has one line per record.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "tools/publish/rules/file_list.hpp"

using namespace orlix;
using namespace orlix::publish;
using orlix::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto list = parse_file_list(fuzz::as_text(data, size), "files/1.0.0.txt");
    if (!list) {
        require(list.error().starts_with("The file list files/1.0.0.txt is damaged at line "), "the refusal's text");
        return 0;
    }
    for (std::size_t i = 1; i < list->size(); ++i) require((*list)[i - 1].path < (*list)[i].path, "sorted, no repeats");
    const std::string written = file_list_text(*list);
    const auto again = parse_file_list(written, "again");
    require(again.ok() && *again == *list, "a list written back reads the same");
    require(file_list_text(*again) == written, "writing is stable");
    for (const auto& record : *list) require(find_record(*list, record.path) == &record, "each record is found by its path");
    const std::string manifest = manifest_text(*list);
    require(static_cast<std::size_t>(std::count(manifest.begin(), manifest.end(), '\n')) == list->size(),
            "the manifest has a line per record");
    return 0;
}
