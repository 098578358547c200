/*
 * Checks date-time text in one pass from left to right, without building a time value. One Cursor
 * is handed through the date, time and offset readers in that order, each consuming its part and
 * leaving the position for the next. The first mismatch ends the check, and the text must be used
 * up at the end.
 */
#include "self_update/rfc3339.hpp"

#include <optional>

namespace orlix::self_update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at the cursor.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    std::optional<int> digits(std::size_t count) {
        // m_pos never passes the end of the text, so this subtraction cannot wrap around.
        if (m_text.size() - m_pos < count) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        // The position moves only after the whole group has been read, so a failed read consumes
        // nothing.
        m_pos += count;
        return value;
    }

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

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be within 1 to 12, since it indexes the table; read_date checks that
// first. February has 29 days in 2000, divisible by 400, but 28 in 1900.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return days[month - 1];
}

bool read_date(Cursor& cursor) {
    const auto year = cursor.digits(4);
    if (!year || !cursor.take('-')) return false;
    const auto month = cursor.digits(2);
    if (!month || *month < 1 || *month > 12 || !cursor.take('-')) return false;
    const auto day = cursor.digits(2);
    return day && *day >= 1 && *day <= days_in_month(*year, *month);
}

bool read_time(Cursor& cursor) {
    const auto hour = cursor.digits(2);
    if (!hour || *hour > 23 || !cursor.take(':')) return false;
    const auto minute = cursor.digits(2);
    if (!minute || *minute > 59 || !cursor.take(':')) return false;
    const auto second = cursor.digits(2);
    if (!second || *second > 60) return false;  // 60: a leap second
    // A point must be followed by at least one digit, so "12:00:00." is refused. Without a point
    // the second test is not run, and the fraction may have any number of digits.
    if (cursor.take('.') && cursor.skip_digits() == 0) return false;
    return true;
}

bool read_offset(Cursor& cursor) {
    if (cursor.take_any_of("Zz")) return true;
    if (!cursor.take_any_of("+-")) return false;
    const auto hours = cursor.digits(2);
    if (!hours || *hours > 23 || !cursor.take(':')) return false;
    const auto minutes = cursor.digits(2);
    return minutes && *minutes <= 59;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
    Cursor cursor(text);
    if (!read_date(cursor)) return false;
    if (!cursor.take_any_of("Tt")) return false;
    if (!read_time(cursor)) return false;
    if (!read_offset(cursor)) return false;
    // Leftover text, such as a space after "Z", makes the whole input invalid.
    return cursor.at_end();
}

}  // namespace orlix::self_update
