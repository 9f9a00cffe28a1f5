// parse_details_stat against a plain reading of a stat line: the command
// lies between the first "(" and the last ")", the fields after it are
// separated by spaces and newlines, fields up to 24 must be there, and
// numbers are decimal digits after an optional "+", saturating.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/proc/process_details.h"
#include "app/proc/process_table.h"
#include "fuzz/check.h"

namespace {

// The digits as a number, by long multiplication, held to 64 bits.
uint64_t digits_value(const std::string& digits, bool& saturated) {
    saturated = false;
    unsigned __int128 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > UINT64_MAX) {
            saturated = true;
            return UINT64_MAX;
        }
    }
    return static_cast<uint64_t>(value);
}

uint64_t plain_unsigned(const std::string& text) {
    if (!text.empty() && text[0] == '-') return 0;
    bool saturated = false;
    return digits_value(text.substr(!text.empty() && text[0] == '+' ? 1 : 0), saturated);
}

int32_t plain_int32(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    bool saturated = false;
    const uint64_t magnitude = digits_value(text.substr(sign ? 1 : 0), saturated);
    const long double value =
        negative ? -static_cast<long double>(magnitude) : static_cast<long double>(magnitude);
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    ProcessDetails details;
    const bool ok = parse_details_stat(line, details);

    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    std::vector<std::string> fields;
    if (open != std::string::npos && close != std::string::npos && close >= open) {
        std::string field;
        for (std::size_t at = close + 1; at <= line.size(); ++at) {
            if (at == line.size() || line[at] == ' ' || line[at] == '\n') {
                if (!field.empty()) fields.push_back(field);
                field.clear();
            } else {
                field += line[at];
            }
        }
    }
    const bool expected = open != std::string::npos && close != std::string::npos &&
                          close >= open && fields.size() >= 22;
    FUZZ_CHECK(ok == expected);
    if (!ok) return 0;
    FUZZ_CHECK(details.command == line.substr(open + 1, close - open - 1));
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
