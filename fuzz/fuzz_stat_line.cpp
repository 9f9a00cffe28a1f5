// parse_stat_line against a plain reading of the same rules: the text ends at
// a NUL, the command lies between the first "(" and the last ")", the fields
// after it run to the end of the line and are separated by spaces, and field
// 22 is read by strtoumax.
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/proc/proc_read.h"
#include "fuzz/check.h"

namespace {

struct Reference {
    bool ok = false;
    std::string command;
    uint32_t flags = 0;
    uint64_t ticks = 0;
};

Reference parse_plainly(const std::string& bytes) {
    Reference r;
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return r;
    r.command = text.substr(open + 1, close - open - 1).substr(0, 255);
    std::string rest = text.substr(close + 1);
    const std::size_t newline = rest.find('\n');
    if (newline != std::string::npos) rest.resize(newline + 1);
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < rest.size();) {
        if (rest[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        fields.push_back(rest.substr(at, end - at));
        at = end;
    }
    if (fields.size() < 20) return r;  // fields 3 .. 22
    r.ok = true;
    r.flags = static_cast<uint32_t>(std::strtoumax(fields[6].c_str(), nullptr, 10));
    r.ticks = std::strtoumax(fields[19].c_str(), nullptr, 10);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An exact-size copy, so a read past the end is caught; never null, as
    // the snapshot's read buffer is not.
    const std::unique_ptr<char[]> bytes(new char[size]);
    if (size > 0) std::memcpy(bytes.get(), data, size);
    ParsedStat parsed{};
    const bool ok = parse_stat_line(bytes.get(), size, parsed);
    const Reference expected = parse_plainly(std::string(bytes.get(), size));
    FUZZ_CHECK(ok == expected.ok);
    if (!ok) return 0;
    FUZZ_CHECK(std::string(parsed.command) == expected.command);
    FUZZ_CHECK(parsed.flags == expected.flags);
    FUZZ_CHECK(parsed.start_ticks == expected.ticks);
    return 0;
}
