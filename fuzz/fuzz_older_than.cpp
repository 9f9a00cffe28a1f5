// The --older-than AGE reader against the grammar written as a regular
// expression, with the value summed in 128 bits: whatever the bytes, both
// accept the same texts, and with the same number of seconds.
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "app/app_options.h"
#include "fuzz/check.h"

namespace {

// Seconds of an accepted text, or -1: too large, or no AGE at all.
long reference_age(const std::string& text) {
    static const std::regex age(
        "([0-9]+)|(?:([0-9]+)d)?(?:([0-9]+)h)?(?:([0-9]+)m)?(?:([0-9]+)s)?");
    std::smatch parts;
    if (text.empty() || !std::regex_match(text, parts, age)) return -1;
    const long units[] = {1, 86400, 3600, 60, 1};
    __int128 total = 0;
    for (size_t group = 1; group <= 5; ++group) {
        const std::string digits = parts[group].str();
        const size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) continue;   // none, or all zeros
        if (digits.size() - first > 20) return -1;  // beyond any sum in range
        __int128 value = 0;
        for (size_t i = first; i < digits.size(); ++i) value = value * 10 + (digits[i] - '0');
        total += value * units[group - 1];
    }
    return total > max_older_than_seconds ? -1 : static_cast<long>(total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // libstdc++'s regex recurses once a character: a long text would only
    // test the reference's stack.
    if (size > 256) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    long seconds = -7;
    const bool accepted = parse_age(std::string_view(text), seconds);
    const long expected = reference_age(text);
    FUZZ_CHECK(accepted == (expected >= 0));
    FUZZ_CHECK(seconds == (accepted ? expected : -7));
    return 0;
}
