// parse_details_stat against a plain reading of a stat line by the rules of
// the one stat-line parser: the text ends at a NUL, the command lies between
// the first "(" and the last ")", the fields after it run to the end of the
// line and are separated by spaces, fields up to 24 must be there, unsigned
// fields are read by strtoumax and signed ones by strtoimax, held to int32.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/proc/proc_read.h"
#include "app/proc/process_details.h"
#include "fuzz/check.h"

namespace {

uint64_t plain_unsigned(const std::string& text) {
    return std::strtoumax(text.c_str(), nullptr, 10);
}

int32_t plain_int32(const std::string& text) {
    const intmax_t value = std::strtoimax(text.c_str(), nullptr, 10);
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The fields after the command, [0] being field 3; false without the parentheses.
bool plain_fields(const std::string& text, std::vector<std::string>& fields) {
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string rest = text.substr(close + 1);
    const std::size_t newline = rest.find('\n');
    if (newline != std::string::npos) rest.resize(newline + 1);
    for (std::size_t at = 0; at < rest.size();) {
        if (rest[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        fields.push_back(rest.substr(at, end - at));
        at = end;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    ProcessDetails details;
    const bool ok = parse_details_stat(line, details);

    const std::string text = line.substr(0, line.find('\0'));
    std::vector<std::string> fields;
    const bool expected = plain_fields(text, fields) && fields.size() >= 22;  // fields 3 .. 24
    FUZZ_CHECK(ok == expected);
    if (!ok) return 0;
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    FUZZ_CHECK(details.command == text.substr(open + 1, close - open - 1));
    FUZZ_CHECK(details.state == fields[0][0]);
    FUZZ_CHECK(details.parent_pid == plain_int32(fields[1]));
    FUZZ_CHECK(details.kernel_thread == ((plain_unsigned(fields[6]) & kernel_thread_flag) != 0));
    const uint64_t user = plain_unsigned(fields[11]);
    const uint64_t system = plain_unsigned(fields[12]);
    FUZZ_CHECK(details.cpu_ticks == (user > UINT64_MAX - system ? UINT64_MAX : user + system));
    FUZZ_CHECK(details.nice == plain_int32(fields[16]));
    FUZZ_CHECK(details.threads == plain_int32(fields[17]));
    FUZZ_CHECK(details.start_ticks == plain_unsigned(fields[19]));
    // The texts made from the numbers stay short, whatever the numbers.
    FUZZ_CHECK(format_cpu_time(details.cpu_ticks, 100).size() < 32);
    FUZZ_CHECK(format_memory(details.resident_bytes).size() < 32);
    return 0;
}
