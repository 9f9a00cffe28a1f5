/*
 * Turns text into a row count in two separate passes: one computes a number from the leading
 * digits, the other classifies the whole text, so "12abc" gives 12 rows yet reads as not_whole.
 */
#include "app/proc/top_n.h"

#include <cctype>
#include <climits>

namespace {

// atol's reading, saturated instead of wrapping: a huge count means "all of them".
int atol_rows(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value stays within INT_MAX * 10 + 9 and cannot overflow
        // long long.
        if (value > INT_MAX) {
            value = INT_MAX;
            if (!negative) return INT_MAX;
        }
    }
    // Without digits value is still 0, so empty text gives 1 too.
    if (negative || value < 1) return 1;
    return static_cast<int>(value);
}

// True when the digits, leading zeros aside, stand for more than INT_MAX.
bool beyond_int(std::string_view digits) {
    const size_t first = digits.find_first_not_of('0');
    const std::string_view value = first == std::string_view::npos ? "" : digits.substr(first);
    constexpr std::string_view most = "2147483647";
    static_assert(INT_MAX == 2147483647);
    // Without leading zeros, equal lengths compare as numbers do: "2147483648" is beyond,
    // "0002147483647" is not.
    return value.size() > most.size() || (value.size() == most.size() && value > most);
}

}  // namespace

TopCount read_top_count(std::string_view text) {
    const int rows = atol_rows(text);
    const bool digits =
        !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) return {rows, TopReading::not_whole};
    if (text.find_first_not_of('0') == std::string_view::npos) return {rows, TopReading::zero};
    return {rows, beyond_int(text) ? TopReading::beyond : TopReading::count};
}
