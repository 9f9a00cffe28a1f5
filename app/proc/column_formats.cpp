/*
 * Turns raw figures into short column texts in a buffer the caller owns and gives back their
 * length. CPU time is put together digit by digit, while the percentage and the size first bring
 * their input into range and then share one helper that picks one decimal or none. No state is
 * kept between calls.
 */
#include "app/proc/column_formats.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

char* two_digits(char* p, uint64_t value) {
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// One decimal while the value rounds to less than limit, else whole.
size_t one_decimal_below(double value, double limit, const char* suffix, char* out) {
    // Comparing the rounded tenths keeps 99.96 from printing as "100.0": it makes 1000 tenths, not
    // below 100 * 10, so "100" comes out.
    const double tenths = std::round(value * 10);
    const int length = tenths < limit * 10
                           ? std::snprintf(out, 24, "%.1f%s", tenths / 10, suffix)
                           : std::snprintf(out, 24, "%.0f%s", std::round(value), suffix);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

size_t format_cpu_time(uint64_t seconds, char* out) {
    const uint64_t days = seconds / 86400;
    if (days >= 100) {
        const int length = std::snprintf(out, 12, "%llud", static_cast<unsigned long long>(days));
        // snprintf returns the length before truncation, so the text itself is measured: a huge
        // day count is cut to 11 characters.
        return length > 0 ? std::strlen(out) : 0;
    }
    char* p = out;
    if (days > 0) {
        if (days >= 10) *p++ = static_cast<char>('0' + days / 10);
        *p++ = static_cast<char>('0' + days % 10);
        *p++ = '-';
    }
    p = two_digits(p, seconds / 3600 % 24);
    *p++ = ':';
    p = two_digits(p, seconds / 60 % 60);
    *p++ = ':';
    p = two_digits(p, seconds % 60);
    // This path writes no terminator; the caller must go by the length.
    return static_cast<size_t>(p - out);
}

size_t format_cpu_percent(double percent, char* out) {
    if (!(percent > 0)) percent = 0;  // a NaN too
    if (percent > 1e15) percent = 1e15;
    return one_decimal_below(percent, 100, "", out);
}

size_t format_resident(double kib, char* out) {
    static constexpr const char* units[] = {"K", "M", "G", "T", "P"};
    if (!(kib > 0)) kib = 0;
    size_t unit = 0;
    // The next unit once this one's shown number would reach 1024.
    while (unit + 1 < std::size(units) && std::round(kib) >= 1024) {
        // 1023.6 KiB rounds to 1024, so it moves on and prints as "1.0M".
        kib /= 1024;
        ++unit;
    }
    if (kib > 1e15) kib = 1e15;
    return one_decimal_below(kib, 10, units[unit], out);
}

std::string_view cut_with_plus(std::string_view text, size_t width, char* out) {
    // Width 0 leaves here too, as width - 1 would wrap below.
    if (text.size() <= width || width == 0) return text;
    std::memcpy(out, text.data(), width - 1);
    out[width - 1] = '+';
    return {out, width};
}
