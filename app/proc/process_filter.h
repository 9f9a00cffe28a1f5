// Which processes a snapshot keeps: a text in the name, the command line or
// the owner's name, ASCII letters of either case alike; an owner; an age
// at least --older-than's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- The filter ------------------------------------------------------------

// A process matches when text occurs, ASCII letters of either case alike, in
// its command name, its full command line or its owner's user name; with
// by_user it must also be owned by uid; and its age at the snapshot must be
// at least min_age seconds.
struct ProcessFilter {
    std::string text;
    bool by_user = false;
    uint32_t uid = 0;
    long min_age = 0;  // 0: any age
};

// True when the filter leaves anything out: a text, a user or an age.
bool filter_active(const ProcessFilter& filter);

// What the filter needs read of every process beyond its stat line: an age
// needs nothing but the start time.
bool filter_needs_owner(const ProcessFilter& filter);
bool filter_needs_command_line(const ProcessFilter& filter);

// ---- Matching --------------------------------------------------------------

// What the filter looks at of one process; an owner or a command line that
// was not read is not looked at.
struct FilterSubject {
    long age = 0;
    std::string_view command;
    bool has_command_line = false;
    std::string_view command_line;
    bool has_owner = false;
    uint32_t uid = 0;
};

// True when the filter keeps the process.
bool filter_keeps(const ProcessFilter& filter, const FilterSubject& process);

// True when needle occurs in haystack, ASCII letters of either case alike;
// every other byte only as itself.
bool contains_folded(std::string_view haystack, std::string_view needle);
