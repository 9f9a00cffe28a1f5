/*
 * Keeps failed checks visible through descriptor 2 after stdout and stderr move to /dev/null.
 */
#include "fuzz/check.h"

namespace {
std::FILE* report = stderr;
}

std::FILE* fuzz_report_stream() { return report; }

void silence_standard_streams() {
    report = fdopen(2, "w");
    if (std::FILE* null_out = std::fopen("/dev/null", "w")) {
        stdout = null_out;
        stderr = null_out;
    }
}
