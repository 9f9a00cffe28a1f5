// What every fuzz target shares: a check that stops the run with the
// failing condition, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(fuzz_report_stream(), "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                                           \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// Standard error as it was at start-up: targets whose code under test writes
// messages point stderr elsewhere, but a failed check must still be seen.
std::FILE* fuzz_report_stream();

// Sends the program's stdout and stderr streams to /dev/null; the descriptors
// stay, so the sanitizers and libFuzzer still report.
void silence_standard_streams();
