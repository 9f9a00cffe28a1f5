// What the details window shows of one process, read from /proc once, when
// the window opens.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The text shown where /proc refuses a field (another user's process, a
// kernel thread's executable).
inline constexpr const char* not_readable_text = "not readable";

struct ProcessDetails {
    int32_t pid = 0;
    int32_t parent_pid = 0;
    std::string parent_name;   // empty for pid 0 or a parent already gone
    uid_t uid = 0;             // the owner, as process_owner (proc_read.h) takes it
    std::string user_name;     // the uid as a number when it has no name
    char state = '?';          // stat field 3
    std::string state_text;    // "S (sleeping)"
    std::string state_meaning;  // what the state means to a signal (process_state.h)
    uint64_t start_ticks = 0;  // stat field 22: what a signal's check compares
    time_t start_time = 0;
    std::string started;     // local "%Y-%m-%d %H:%M:%S", as the table's STARTED
    std::string age_text;    // as the table's AGE
    uint64_t cpu_ticks = 0;  // user + system
    std::string cpu_text;    // "0:01.25" below an hour, "3:02:07" from one on
    uint64_t resident_bytes = 0;
    std::string resident_text;  // "812 KiB", "12.3 MiB", "1.50 GiB"
    long threads = 0;
    long nice = 0;
    bool kernel_thread = false;
    std::string command;       // the kernel's name
    std::string command_line;  // NULs as spaces; "[name]" for an empty one
    std::string executable;    // or not_readable_text
    std::string working_dir;   // or not_readable_text
    std::string ancestry;      // "1 (systemd) > 812 (bash)", down to the parent
    size_t children = 0;       // processes that name it as their parent
    std::string unit;          // its systemd unit or container, "-" for neither
};

// Reads pid's details below proc_root, its age counted to now; its family
// from every process's stat there. False with
// "process <pid> has ended" when its stat is gone or cannot be parsed, or
// with a "graytop: ..." message when the boot time cannot be read.
bool read_process_details(int32_t pid, ProcessDetails& details, std::string& message,
                          const char* proc_root = "/proc", time_t now = time(nullptr));

// The fields of one stat line that the details show: command, state, parent,
// kernel-thread flag, CPU ticks, nice, threads, start ticks and resident size
// (the rest is left as it was). False when the command's parentheses are
// missing or a field up to 24 (rss) is. Out-of-range numbers saturate.
bool parse_details_stat(std::string_view line, ProcessDetails& details);

// CPU time in clock ticks at rate ticks a second, in the details' form.
std::string format_cpu_time(uint64_t ticks, long rate);

// A byte count in the details' form.
std::string format_memory(uint64_t bytes);

// The one word of a stat state letter: "running", "sleeping", ...
const char* process_state_name(char state);
