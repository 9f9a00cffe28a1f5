// Reading /proc: the listing of its processes, a process's stat line,
// command line and owner, and the machine's boot time and clock tick. Every
// reader takes the proc root (a tree of its own in the tests) or a
// descriptor of it and keeps nothing between calls, so any thread may call
// it.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Paths below the proc root ---------------------------------------------

// "<pid>/<name>", or "<pid>" for an empty name, with the pid as the printf
// format "%d" writes it, so that a directory "007" means process 7. name is
// at most 16 bytes long.
void pid_path(int32_t pid, const char* name, char (&path)[32]);

// ---- The listing -----------------------------------------------------------

// One all-digit entry of a listing.
struct ListedPid {
    int32_t pid;
    uint64_t inode;
};

// True for a name of digits only, as a process's directory has.
bool is_pid_name(const char* name);

// The all-digit entries of dir by ascending pid (a real /proc lists them so).
void list_pids(DIR* dir, std::vector<ListedPid>& listed);

// True when the directory dir_fd is a proc file system whose directory
// offsets follow the pids: a seek to probe's offset lists probe first, or
// the next pid when probe has ended, never one past next_known.
bool seeks_by_pid(int dir_fd, int32_t probe, int32_t next_known);

// The listing of the pids in [low, high) of such a directory, on a
// descriptor of its own that seeks to low first, a batch of entries at a
// time: a reader reads each batch while the kernel's entries for it are
// fresh.
struct PidRangeListing {
    int fd = -1;
    int32_t low = 0;
    int32_t high = 0;
    bool done = false;
    std::vector<char> buffer;
};

// False when the directory cannot be opened again or sought.
bool open_pid_range(int dir_fd, int32_t low, int32_t high, PidRangeListing& listing);

// The next batch into batch (emptied first); false once the range is over.
bool next_pid_batch(PidRangeListing& listing, std::vector<ListedPid>& batch);

void close_pid_range(PidRangeListing& listing);

// ---- The stat line ---------------------------------------------------------

// The fields a stat line is read for, numbered as in proc(5).
constexpr int stat_state = 3;
constexpr int stat_parent = 4;
constexpr int stat_flags = 9;
constexpr int stat_user_time = 14;
constexpr int stat_system_time = 15;
constexpr int stat_nice = 19;
constexpr int stat_threads = 20;
constexpr int stat_start_time = 22;
constexpr int stat_resident = 24;  // rss, in pages: the last field kept

// A stat line cut into its parts. The text ends at a NUL byte, as it would
// for strchr; the command lies between the first "(" and the last ")"; the
// fields after it run to the end of the line, its newline included, and
// only a space separates them, runs of spaces like one (so the newline
// belongs to the last field, and stands alone after a trailing space).
struct StatLine {
    std::string_view command;
    std::string_view fields[stat_resident - stat_state + 1];  // fields 3 .. 24
    int last = stat_state - 1;                                // the last field there

    // Field n (3 .. 24), empty when the line ends before it.
    std::string_view field(int n) const {
        return n >= stat_state && n <= last ? fields[n - stat_state] : std::string_view();
    }
};

// Splits the bytes of one stat file. False when the parentheses around the
// command are missing or misordered.
bool split_stat_line(const char* data, size_t len, StatLine& out);

// A field as strtoumax reads it: leading white space, an optional sign (a
// minus negates modulo 2^64), the digits up to the first other byte; too
// many digits give the largest value, none give 0.
uint64_t stat_unsigned(std::string_view field);

// A field as strtoimax reads it, held to the range of int32_t.
int32_t stat_int32(std::string_view field);

// The flags bit of a kernel thread.
constexpr uint32_t kernel_thread_flag = 0x00200000;  // PF_KTHREAD

// What the snapshot and a signal's check take of a stat line.
struct ParsedStat {
    char command[256];     // cut to 255 bytes
    char state;            // (3) its first byte
    int32_t parent_pid;    // (4)
    uint32_t flags;        // (9) flags, the kernel's PF_* bits
    uint64_t start_ticks;  // (22) starttime, clock ticks since boot
    uint64_t cpu_ticks;    // (14) + (15), utime and stime
    uint64_t resident;     // (24) rss, in pages; 0 when the line ends before it
};

// Parses the bytes of one stat file. False when split_stat_line is, or when
// the line ends before field 22.
bool parse_stat_line(const char* data, size_t len, ParsedStat& out);

// Reads and parses the stat file at path (below dir_fd, or AT_FDCWD), and
// with file_uid the file's owner. False when it is gone, empty or malformed.
bool read_stat(int dir_fd, const char* path, ParsedStat& out, uint32_t* file_uid = nullptr);

// ---- The command line ------------------------------------------------------

// What the snapshot reads of a command line: a longer one is matched by its start.
constexpr size_t snapshot_command_line_most = 128 * 1024;

// The command line of pid below dir_fd as a filter and a reader see it:
// NULs as spaces, the final ones dropped; an empty or unreadable one (a
// kernel thread's) as "[command]", as ps shows it. Reading stops at the
// end or once most bytes are held.
void read_command_line(int dir_fd, int32_t pid, std::string_view command, std::string& out,
                       size_t most = snapshot_command_line_most);

// "[command]": how a command line that is empty shows.
void command_in_brackets(std::string_view command, std::string& out);

// ---- The owner -------------------------------------------------------------

// A process that changed its uid without exec is not dumpable, and its /proc
// entry stays root's: where the entry is root's and the process no kernel
// thread, the owner is the effective uid of its status file, as ps shows it.
inline bool owner_needs_status(uint32_t entry_uid, bool kernel_thread) {
    return entry_uid == 0 && !kernel_thread;
}

// The effective uid (the second number of the "Uid:" line) of the text of a
// status file; false without one.
bool parse_status_effective_uid(std::string_view status, uint32_t& uid);

// The owner by that rule, from the entry's uid and the text of the status
// file (which is not looked at unless owner_needs_status).
uint32_t owner_from_status(uint32_t entry_uid, bool kernel_thread, std::string_view status);

// The owner of process pid below the proc root dir_fd, given the uid of its
// entry: the status file is read only where owner_needs_status.
uint32_t process_owner(int dir_fd, int32_t pid, uint32_t entry_uid, bool kernel_thread);

// The same from the entry <pid> below dir_fd itself; false when it is gone.
bool read_owner_at(int dir_fd, int32_t pid, bool kernel_thread, uint32_t& uid);

// The same from proc_root/<pid>.
bool read_process_owner(const char* proc_root, int32_t pid, bool kernel_thread, uint32_t& uid);

// ---- The machine -----------------------------------------------------------

// The number after word on the first line of <proc_root>/stat that starts
// with word, read as sscanf reads "%ld" after it. False when the file
// cannot be read or no such line holds a number.
bool read_stat_number(const char* proc_root, std::string_view word, long& value);

// The boot time (the "btime" line, on any line of the file), in Unix
// seconds; false without one or for 0.
bool read_boot_time(const char* proc_root, long& boot_time);

// Clock ticks a second, as stat's times count them.
long clock_tick_rate();

// The clock tick now on the clock that stat's start times count.
uint64_t boot_clock_ticks(long rate);

// ---- Live counts for the metric log ----------------------------------------

// { process_count, procs_running } as decimal text. Reads only proc_root and
// shares nothing with the snapshot, so the worker thread may call it.
std::vector<std::string> read_live_counts(const char* proc_root = "/proc");

// read_live_counts of /proc: the metric log's sampler, window or not.
std::vector<std::string> sample_live_counts();
