// libFuzzer target: any bytes as an RFC 3339 date-time, judged and read by
// the launcher's reader and by a second reading built another way (a pattern
// for the shape, the standard library's calendar for the date and the
// moment). They must agree on which texts are date-times, on the moment each
// names, and on that moment's minute in UTC.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "base/rfc3339.hpp"
#include "fuzz_support.hpp"

using namespace orlix;
using namespace std::chrono;
using orlix::fuzz::require;

namespace {

std::optional<sys_seconds> second_reading(const std::string& text) {
    static const std::regex shape(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt]([0-9]{2}):([0-9]{2}):([0-9]{2})(\\.[0-9]+)?([Zz]|([+-])([0-9]{2}):([0-9]{2}))");
    std::smatch m;
    if (!std::regex_match(text, m, shape)) return std::nullopt;
    const auto number = [&](int i) { return std::stoi(m[i].str()); };
    const year_month_day date{year(number(1)), month(static_cast<unsigned>(number(2))), day(static_cast<unsigned>(number(3)))};
    if (!date.ok()) return std::nullopt;
    if (number(4) > 23 || number(5) > 59 || number(6) > 60) return std::nullopt;
    seconds offset{0};
    if (m[9].matched) {
        if (number(10) > 23 || number(11) > 59) return std::nullopt;
        offset = hours(number(10)) + minutes(number(11));
        if (m[9].str() == "-") offset = -offset;
    }
    const int second = number(6) == 60 ? 59 : number(6);  // a leap second reads as the one before
    return sys_days(date) + hours(number(4)) + minutes(number(5)) + seconds(second) - offset;
}

std::string minute_text(sys_seconds moment) {
    const auto midnight = floor<days>(moment);
    const year_month_day date{midnight};
    const hh_mm_ss time{moment - midnight};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool accepted = is_rfc3339_date_time(text);
    const auto moment = parse_rfc3339_date_time(text);
    require(moment.has_value() == accepted, "a text is read exactly when it is recognised");
    // The pattern reader recurses per character; long texts only run the first.
    if (size > 200) return 0;
    const auto expected = second_reading(std::string(text));
    require(accepted == expected.has_value(), "both readings recognise the same texts");
    if (!moment) return 0;
    require(*moment == *expected, "both readings name the same moment");
    require(format_utc_minute(*moment) == minute_text(*moment), "the minute in UTC");
    return 0;
}
