#include "app/proc/process_info.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/proc/decimal.h"

static_assert(sizeof(ProcessInfo::pid) == 4);
static_assert(sizeof(ProcessInfo::command) == 256);
static_assert(sizeof(time_t) == 8);
static_assert(offsetof(ProcessInfo, pid) < offsetof(ProcessInfo, command));
static_assert(offsetof(ProcessInfo, command) < offsetof(ProcessInfo, start_time));
static_assert(offsetof(ProcessInfo, start_time) < offsetof(ProcessInfo, age));
static_assert(offsetof(ProcessInfo, age) < offsetof(ProcessInfo, started));
static_assert(offsetof(ProcessInfo, started) < offsetof(ProcessInfo, age_text));

// ---- Texts -------------------------------------------------------------------

void format_age_text(long age, char (&out)[32]) {
    long days = age / 86400;
    long r = age % 86400;
    long hours = r / 3600;
    long q = r % 3600;
    long minutes = q / 60;
    long seconds = q % 60;
    if (age < 0) {
        // Truncating division leaves r <= 0, so a negative age always takes
        // the minutes form, its parts printed with their sign.
        std::snprintf(out, sizeof out, "%02ldm %02lds", minutes, seconds);
        return;
    }
    // The same texts as the printf formats "%ldd %02ldh %02ldm",
    // "%02ldh %02ldm %02lds" and "%02ldm %02lds", without the printf cost
    // on every row of a snapshot.
    char* p = out;
    if (age >= 86400) {
        p = append_decimal(p, days, 1);
        *p++ = 'd';
        *p++ = ' ';
        p = append_decimal(p, hours, 2);
        *p++ = 'h';
        *p++ = ' ';
        p = append_decimal(p, minutes, 2);
        *p++ = 'm';
    } else {
        if (r >= 3600) {
            p = append_decimal(p, hours, 2);
            *p++ = 'h';
            *p++ = ' ';
        }
        p = append_decimal(p, minutes, 2);
        *p++ = 'm';
        *p++ = ' ';
        p = append_decimal(p, seconds, 2);
        *p++ = 's';
    }
    *p = '\0';
}

void format_started_text(time_t when, char (&out)[32]) {
    struct tm local;
    size_t length = 0;
    // A start time past what struct tm can hold leaves the text empty.
    if (localtime_r(&when, &local))
        length = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
    out[length] = '\0';
}

void fill_age_texts(std::vector<ProcessInfo>& rows) {
    for (ProcessInfo& info : rows) format_age_text(info.age, info.age_text);
}

// ---- Order -------------------------------------------------------------------

bool older_first(const ProcessInfo& a, const ProcessInfo& b) {
    return older_by_age_pid(a.age, a.pid, b.age, b.pid);
}

// The records are large, so the sort runs on small keys and every record is
// then moved once into place.
void sort_oldest_first(std::vector<ProcessInfo>& rows) {
    struct Key {
        long age;
        int32_t pid;
        uint32_t index;
    };
    std::vector<Key> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys[i] = {rows[i].age, rows[i].pid, static_cast<uint32_t>(i)};
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return older_by_age_pid(a.age, a.pid, b.age, b.pid);
    });
    // Follow each cycle of the permutation: position j receives record keys[j].index.
    for (size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start) continue;
        ProcessInfo held = rows[start];
        size_t j = start;
        for (;;) {
            size_t from = keys[j].index;
            keys[j].index = static_cast<uint32_t>(j);
            if (from == start) {
                rows[j] = held;
                break;
            }
            rows[j] = rows[from];
            j = from;
        }
    }
}
