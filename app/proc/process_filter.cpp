#include "app/proc/process_filter.h"

#include <cstring>

#include "app/proc/users.h"

namespace {

// ASCII letters to lower case; every other byte as it is. Inline, not
// tolower(3): a filter key compares every byte of every command line.
constexpr unsigned char ascii_folded(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c;
}

// The first of c or its other case at or after from, before end; nullptr
// for none. memchr finds each in wide steps.
const char* find_either_case(const char* from, const char* end, unsigned char c) {
    const unsigned char other = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c & ~0x20) : c;
    const size_t n = static_cast<size_t>(end - from);
    const char* a = static_cast<const char*>(std::memchr(from, c, n));
    if (other == c) return a;
    const char* b = static_cast<const char*>(std::memchr(from, other, a ? size_t(a - from) : n));
    return b ? b : a;
}

}  // namespace

bool filter_active(const ProcessFilter& filter) {
    return filter.by_user || !filter.text.empty() || filter.min_age > 0;
}

bool filter_needs_owner(const ProcessFilter& filter) {
    return filter.by_user || !filter.text.empty();
}

bool filter_needs_command_line(const ProcessFilter& filter) { return !filter.text.empty(); }

bool contains_folded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    const auto folded = [](char c) { return ascii_folded(static_cast<unsigned char>(c)); };
    const unsigned char first = folded(needle[0]);
    // Where a match can start: up to the last needle's length of the text.
    const char* const end = haystack.data() + (haystack.size() - needle.size()) + 1;
    for (const char* p = haystack.data(); (p = find_either_case(p, end, first)) != nullptr; ++p) {
        size_t k = 1;
        while (k < needle.size() && folded(p[k]) == folded(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

bool filter_keeps(const ProcessFilter& filter, const FilterSubject& process) {
    if (process.age < filter.min_age) return false;
    if (filter.by_user && (!process.has_owner || process.uid != filter.uid)) return false;
    if (filter.text.empty()) return true;
    return contains_folded(process.command, filter.text) ||
           (process.has_command_line && contains_folded(process.command_line, filter.text)) ||
           (process.has_owner && contains_folded(user_name(process.uid), filter.text));
}
