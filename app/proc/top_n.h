// The one rule of "how many rows": the "Top:" entry's text and --top's value
// read as a row count, and what the reading had to make of the text.
#pragma once

#include <string_view>

// What a text read as.
enum class TopReading {
    count,      // digits for 1 .. INT_MAX
    zero,       // digits for 0: one row
    beyond,     // digits for more than INT_MAX: every row
    not_whole,  // anything else, read as atol reads it
};

struct TopCount {
    int rows = 1;  // 1 .. INT_MAX
    TopReading reading = TopReading::not_whole;
};

// The text as a row count: read like atol, at least 1, at most INT_MAX (a
// larger count saturates).
TopCount read_top_count(std::string_view text);

// The row count alone.
inline int parse_top_n(std::string_view text) { return read_top_count(text).rows; }
