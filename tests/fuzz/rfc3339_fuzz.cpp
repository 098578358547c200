// libFuzzer target: any bytes as an RFC 3339 date-time, judged by the
// launcher's reader and by a second reading built another way (a pattern for
// the shape, the standard library's calendar for the date). They must agree.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "fuzz_support.hpp"
#include "base/rfc3339.hpp"

using namespace orlix;
using orlix::fuzz::require;

namespace {

bool second_reading(const std::string& text) {
    static const std::regex shape(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt]([0-9]{2}):([0-9]{2}):([0-9]{2})(\\.[0-9]+)?([Zz]|[+-]([0-9]{2}):([0-9]{2}))");
    std::smatch m;
    if (!std::regex_match(text, m, shape)) return false;
    const auto number = [&](int i) { return std::stoi(m[i].str()); };
    const std::chrono::year_month_day date{std::chrono::year(number(1)), std::chrono::month(static_cast<unsigned>(number(2))),
                                           std::chrono::day(static_cast<unsigned>(number(3)))};
    if (!date.ok()) return false;
    if (number(4) > 23 || number(5) > 59 || number(6) > 60) return false;
    if (m[9].matched && (number(9) > 23 || number(10) > 59)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool accepted = is_rfc3339_date_time(text);
    // The pattern reader recurses per character; long texts only run the first.
    if (size > 200) return 0;
    require(accepted == second_reading(std::string(text)), "both readings of a date-time agree");
    return 0;
}
