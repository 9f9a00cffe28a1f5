// The texts of the TIME, %CPU and RSS columns, and the cut of a text too
// long for its column, written into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// CPU time as "HH:MM:SS", "D-HH:MM:SS" from a day on, and from 100 days on
// the days alone ("412d"). Writes at most 12 bytes; returns the length.
size_t format_cpu_time(uint64_t seconds, char* out);

// A CPU share in percent with one decimal while it rounds to less than 100
// ("0.3", "99.5"), else whole ("100", "1234"); a negative one as 0. Writes
// at most 24 bytes; returns the length.
size_t format_cpu_percent(double percent, char* out);

// A size in KiB in the 1024-based unit (K, M, G, T, P) that keeps the shown
// number below 1024: one decimal while it rounds to less than 10 ("9.8M"),
// else whole ("812K", "12M"). Writes at most 24 bytes; returns the length.
size_t format_resident(double kib, char* out);

// text whole when it is at most width bytes, else its first width - 1 bytes
// and "+", as ps cuts a user name. out holds width bytes.
std::string_view cut_with_plus(std::string_view text, size_t width, char* out);
