// The "Top:" number against atol's reading, saturated: strtol (which
// saturates where atol may not) clamped to 1 .. INT_MAX.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/proc/top_n.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long value = std::strtol(text.c_str(), nullptr, 10);  // stops at a NUL, as atol
    const long expected = value < 1 ? 1 : value > INT_MAX ? INT_MAX : value;
    FUZZ_CHECK(parse_top_n(std::string_view(text)) == expected);
    return 0;
}
