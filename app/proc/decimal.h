// Decimal digits written by hand: the texts of every row of a snapshot and
// the paths of every process it reads are made without the printf cost.
#pragma once

// Appends value in decimal, zero-filled to at least width digits, and
// returns the end. value >= 0.
inline char* append_decimal(char* out, long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count < width) digits[count++] = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}
