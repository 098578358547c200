/*
 * Reads RFC 3339 date-times strictly and prints instants as UTC to the minute. One cursor runs
 * through the text while the date, time and offset readers each consume their part in that order
 * and fill a shared Moment; the first mismatch ends the parse. Ranges are checked during reading,
 * so the conversion to a UTC instant can rely on a real calendar date. The plain check and the
 * conversion share this reader and accept the same texts.
 */
#include "base/rfc3339.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace orlix {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at the cursor.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    // Moves the cursor only when all the digits are there. The subtraction cannot wrap, since the
    // position never passes the end of the text.
    std::optional<int> digits(std::size_t count) {
        if (m_text.size() - m_pos < count) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_pos += count;
        return value;
    }

    // Leaves the cursor in place on a mismatch, which lets callers probe for optional characters
    // such as the fraction's point or a sign.
    bool take(char expected) {
        if (at_end() || m_text[m_pos] != expected) return false;
        ++m_pos;
        return true;
    }

    bool take_any_of(std::string_view choices) {
        if (at_end() || choices.find(m_text[m_pos]) == std::string_view::npos) return false;
        ++m_pos;
        return true;
    }

    std::size_t skip_digits() {
        const std::size_t start = m_pos;
        while (!at_end() && is_digit(m_text[m_pos])) ++m_pos;
        return m_pos - start;
    }

    bool at_end() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; read_date checks that before it calls.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return days[month - 1];
}

struct Moment {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offset_minutes = 0;  // east of UTC
};

bool read_date(Cursor& cursor, Moment& moment) {
    const auto year = cursor.digits(4);
    if (!year || !cursor.take('-')) return false;
    const auto month = cursor.digits(2);
    if (!month || *month < 1 || *month > 12 || !cursor.take('-')) return false;
    const auto day = cursor.digits(2);
    if (!day || *day < 1 || *day > days_in_month(*year, *month)) return false;
    moment.year = *year;
    moment.month = *month;
    moment.day = *day;
    return true;
}

bool read_time(Cursor& cursor, Moment& moment) {
    const auto hour = cursor.digits(2);
    if (!hour || *hour > 23 || !cursor.take(':')) return false;
    const auto minute = cursor.digits(2);
    if (!minute || *minute > 59 || !cursor.take(':')) return false;
    const auto second = cursor.digits(2);
    if (!second || *second > 60) return false;  // 60: a leap second
    // A fraction may have any number of digits but needs at least one: "10:20:30.5" passes and
    // loses its ".5", while "10:20:30." fails.
    if (cursor.take('.') && cursor.skip_digits() == 0) return false;
    moment.hour = *hour;
    moment.minute = *minute;
    moment.second = *second;
    return true;
}

// The offset is required. "Z" leaves the default of 0 minutes.
bool read_offset(Cursor& cursor, Moment& moment) {
    if (cursor.take_any_of("Zz")) return true;
    const bool west = cursor.take('-');
    if (!west && !cursor.take('+')) return false;
    const auto hours = cursor.digits(2);
    if (!hours || *hours > 23 || !cursor.take(':')) return false;
    const auto minutes = cursor.digits(2);
    if (!minutes || *minutes > 59) return false;
    // The sign covers hours and minutes together: "-05:30" gives -330.
    moment.offset_minutes = (west ? -1 : 1) * (*hours * 60 + *minutes);
    return true;
}

std::optional<Moment> read_date_time(std::string_view text) {
    Moment moment;
    Cursor cursor(text);
    if (!read_date(cursor, moment)) return std::nullopt;
    if (!cursor.take_any_of("Tt")) return std::nullopt;
    if (!read_time(cursor, moment)) return std::nullopt;
    if (!read_offset(cursor, moment)) return std::nullopt;
    // Anything after the offset, even a space, refuses the text.
    if (!cursor.at_end()) return std::nullopt;
    return moment;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) { return read_date_time(text).has_value(); }

std::optional<std::chrono::sys_seconds> parse_rfc3339_date_time(std::string_view text) {
    const auto moment = read_date_time(text);
    if (!moment) return std::nullopt;
    using namespace std::chrono;
    // sys_days does not itself refuse an impossible day such as 30 February; read_date has already
    // done so.
    const sys_days date{year(moment->year) / month(static_cast<unsigned>(moment->month)) /
                        day(static_cast<unsigned>(moment->day))};
    // A leap second counts as the last second of its minute.
    const seconds time_of_day = hours(moment->hour) + minutes(moment->minute) + seconds(std::min(moment->second, 59));
    // Local time minus its eastward offset is UTC, and the date may change with it:
    // 2024-01-01T00:30:00+01:00 becomes 2023-12-31 23:30:00.
    return date + time_of_day - minutes(moment->offset_minutes);
}

std::string format_utc_minute(std::chrono::sys_seconds moment) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day is never negative even before 1970: -60
    // seconds gives 1969-12-31 23:59.
    const sys_days date = floor<days>(moment);
    const year_month_day ymd(date);
    const hh_mm_ss time(moment - date);
    char text[32];
    // Seconds are cut off, not rounded: 10:20:59 prints as 10:20.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

}  // namespace orlix
