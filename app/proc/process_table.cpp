#include "app/proc/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/proc/console_table.h"
#include "app/proc/process_columns.h"
#include "base/terminal_text.h"

static_assert(sizeof(ProcessInfo::pid) == 4);
static_assert(sizeof(ProcessInfo::command) == 256);
static_assert(sizeof(time_t) == 8);
static_assert(offsetof(ProcessInfo, pid) < offsetof(ProcessInfo, command));
static_assert(offsetof(ProcessInfo, command) < offsetof(ProcessInfo, start_time));
static_assert(offsetof(ProcessInfo, start_time) < offsetof(ProcessInfo, age));
static_assert(offsetof(ProcessInfo, age) < offsetof(ProcessInfo, started));
static_assert(offsetof(ProcessInfo, started) < offsetof(ProcessInfo, age_text));

std::vector<ProcessInfo>& process_table() {
    static std::vector<ProcessInfo> table;
    return table;
}

// ---- Parsing ---------------------------------------------------------------

namespace {

bool is_stat_delimiter(char c) { return c == ' '; }

// strtoumax(token, NULL, 10) over a token that need not be NUL-terminated:
// leading white space, an optional sign (a minus negates modulo 2^64),
// digits; overflow gives the largest value.
uint64_t token_to_ticks(const char* p, const char* end) {
    while (p < end && (*p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;  // a space ends the token
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
    }
    if (overflow) return UINT64_MAX;
    return negative ? 0 - value : value;
}

// The parser behind parse_stat_line below, writing straight into the fields
// the snapshot fills: the command, field 9 (flags) and field 22 (starttime).
bool parse_stat_line(const char* data, size_t len, char (&command)[256], uint32_t& flags,
                     uint64_t& ticks) {
    // The text ends at a NUL byte, as it would for strchr and strtok_r.
    len = strnlen(data, len);
    const char* open = static_cast<const char*>(std::memchr(data, '(', len));
    const char* close = static_cast<const char*>(memrchr(data, ')', len));
    if (!open || !close || close < open) return false;

    size_t command_length = static_cast<size_t>(close - open - 1);
    if (command_length > sizeof command - 1) command_length = sizeof command - 1;
    std::memcpy(command, open + 1, command_length);
    command[command_length] = '\0';

    // The fields after the command run to the end of the line, its newline
    // included: only a space separates, so the newline belongs to the last
    // token (and stands alone after a trailing space).
    const char* p = close + 1;
    const char* end = data + len;
    const char* line_end =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (line_end) end = line_end + 1;

    // Token 0 is (3) state, token 6 is (9) flags, token 19 is (22)
    // starttime. Runs of spaces separate like one space.
    int token = 0;
    for (;;) {
        while (p < end && is_stat_delimiter(*p)) ++p;
        if (p == end) return false;
        const char* token_end = p;
        while (token_end < end && !is_stat_delimiter(*token_end)) ++token_end;
        if (token == 6) flags = static_cast<uint32_t>(token_to_ticks(p, token_end));
        if (token == 19) {
            ticks = token_to_ticks(p, token_end);
            return true;
        }
        ++token;
        p = token_end;
    }
}

// The table's one order, for records and for the sort's small keys.
bool older_first(long age_a, int32_t pid_a, long age_b, int32_t pid_b) {
    if (age_a != age_b) return age_a > age_b;
    return pid_a < pid_b;
}

// Appends value in decimal, zero-filled to at least width digits. value >= 0.
char* append_decimal(char* out, long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count < width) digits[count++] = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

}  // namespace

bool parse_stat_line(const char* data, size_t len, ParsedStat& out) {
    out.flags = 0;
    return parse_stat_line(data, len, out.command, out.flags, out.start_ticks);
}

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

bool older_first(const ProcessInfo& a, const ProcessInfo& b) {
    return older_first(a.age, a.pid, b.age, b.pid);
}

int parse_top_n(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturate instead of wrapping: a huge count means "all of them".
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            value = INT_MAX;
            if (!negative) return INT_MAX;
        }
    }
    if (negative || value < 1) return 1;
    return static_cast<int>(value);
}

// ---- Snapshot --------------------------------------------------------------

namespace {

constexpr const char* no_boot_time_message = "graytop: cannot read boot time from /proc/stat";
constexpr const char* no_proc_dir_message = "graytop: cannot open /proc";
constexpr const char* no_processes_message = "graytop: no processes found in /proc";
constexpr long fallback_tick_rate = 100;  // when sysconf has no answer
constexpr size_t stat_piece = 256;  // the boot-time scan reads /proc/stat in pieces of this size

// Scans stat for the first piece that sscanf accepts with format and stores
// its value. False when the file cannot be opened or no piece matches.
bool scan_stat_value(const std::string& path, const char* word, const char* format, long& value) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return false;
    size_t word_length = std::strlen(word);
    char piece[stat_piece];
    bool found = false;
    while (std::fgets(piece, sizeof piece, file)) {
        // sscanf needs the literal word at the very start of the piece;
        // testing that first spares a sscanf on every other piece.
        if (std::strncmp(piece, word, word_length) != 0) continue;
        if (std::sscanf(piece, format, &value) == 1) {
            found = true;
            break;
        }
    }
    std::fclose(file);
    return found;
}

// Start times of processes cluster on a few seconds (boot, a burst of forks),
// and /proc lists them roughly in start order, so one snapshot remembers the
// texts of the seconds it has already converted. The result is exactly that
// of localtime_r and strftime for every second; nothing is assumed about the
// time zone's offsets.
struct StartedTextCache {
    static constexpr size_t slot_count = 256;
    time_t key[slot_count];
    bool used[slot_count] = {};
    char text[slot_count][20];
};

void format_started(time_t when, char (&out)[32], StartedTextCache& cache) {
    size_t slot = static_cast<size_t>(static_cast<uint64_t>(when) % StartedTextCache::slot_count);
    if (cache.used[slot] && cache.key[slot] == when) {
        std::memcpy(out, cache.text[slot], sizeof cache.text[slot]);
        return;
    }
    struct tm local;
    size_t length = 0;
    // A start time past what struct tm can hold (a garbage tick count)
    // leaves the text empty.
    if (localtime_r(&when, &local))
        length = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
    out[length] = '\0';
    if (length < sizeof cache.text[slot]) {
        cache.used[slot] = true;
        cache.key[slot] = when;
        std::memcpy(cache.text[slot], out, length + 1);
    }
}

// Sorts the table by older_first. The records are large, so the sort runs on
// small keys and every record is then moved once into place.
void sort_oldest_first(std::vector<ProcessInfo>& table) {
    struct Key {
        long age;
        int32_t pid;
        uint32_t index;
    };
    static_assert(sizeof(uint32_t) <= sizeof(size_t));
    std::vector<Key> keys(table.size());
    for (size_t i = 0; i < table.size(); ++i)
        keys[i] = {table[i].age, table[i].pid, static_cast<uint32_t>(i)};
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return older_first(a.age, a.pid, b.age, b.pid); });
    // Follow each cycle of the permutation: position j receives record keys[j].index.
    for (size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start) continue;
        ProcessInfo held = table[start];
        size_t j = start;
        for (;;) {
            size_t from = keys[j].index;
            keys[j].index = static_cast<uint32_t>(j);
            if (from == start) {
                table[j] = held;
                break;
            }
            table[j] = table[from];
            j = from;
        }
    }
}

}  // namespace

namespace {

// The clock times a snapshot measures its rows against.
struct SnapshotClock {
    long boot_time;
    long rate;
    time_t now;
};

// What the snapshots know of one listed process. Kept between snapshots by
// ascending pid; a start time never changes, so only a row that is shown
// needs its stat read again.
struct Seen {
    int32_t pid;
    bool known;          // ticks, kernel_thread and command hold what its stat said
    bool kernel_thread;  // (9) flags held the kernel-thread bit
    bool dropped;        // its stat could not be read this time: not a row
    bool moved;          // its directory is another than last time: read it again
    uint64_t inode;      // of its directory, as listed
    uint64_t ticks;      // (22) starttime
    std::string command;
    // Read only while a filter needs them, or for a shown row.
    bool has_owner;
    bool has_command_line;
    uint32_t uid;              // owner of its stat file, as of its /proc directory
    std::string command_line;  // NULs as spaces; "[name]" when empty
};

// What read_entry reads besides the stat line.
constexpr unsigned wants_owner = 1;
constexpr unsigned wants_command_line = 2;

// One all-digit entry of the listing.
struct Listed {
    int32_t pid;
    uint64_t inode;
};

struct SnapshotMemory {
    bool valid = false;
    std::string proc_root;
    // Every process not known yet started at this tick or later.
    uint64_t unknown_bound = 0;
    std::vector<Seen> seen;  // ascending pid
    // What the last snapshot measured against, for filtering it again.
    SnapshotClock clock{};
    bool hide_kernel_threads = false;
};

SnapshotCounts& counts() {
    static SnapshotCounts instance;
    return instance;
}

// Only the GUI thread takes snapshots.
SnapshotMemory& snapshot_memory() {
    static SnapshotMemory memory;
    return memory;
}

time_t start_time_of(uint64_t ticks, const SnapshotClock& clock) {
    // Unsigned arithmetic: a garbage tick count wraps instead of overflowing.
    return static_cast<time_t>(static_cast<uint64_t>(clock.boot_time) +
                               ticks / static_cast<uint64_t>(clock.rate));
}

long age_of(uint64_t ticks, const SnapshotClock& clock) {
    return static_cast<long>(static_cast<uint64_t>(clock.now) -
                             static_cast<uint64_t>(start_time_of(ticks, clock)));
}

// "<pid>/stat": what the printf format "%d/stat" makes of the pid, so that a
// directory "007" means process 7.
void stat_path(int pid, char (&path)[32]) {
    char* p = path;
    if (pid < 0) {
        std::snprintf(path, sizeof path, "%d/stat", pid);
        return;
    }
    p = append_decimal(p, pid, 1);
    std::memcpy(p, "/stat", 6);
}

// Reads and parses one stat file below dir_fd, and with owner the file's
// uid. False when it is gone, empty or malformed.
bool read_stat(int dir_fd, int pid, char (&command)[256], uint32_t& flags, uint64_t& ticks,
               uint32_t* owner) {
    char path[32];
    stat_path(pid, path);
    int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // gone since the listing
    char buffer[1024];
    ssize_t length = read(fd, buffer, sizeof buffer - 1);
    struct stat file {};
    if (owner && fstat(fd, &file) == 0) *owner = file.st_uid;
    close(fd);
    if (length <= 0) return false;
    flags = 0;
    ticks = 0;
    return parse_stat_line(buffer, static_cast<size_t>(length), command, flags, ticks);
}

// The command line as a filter and a reader see it: NULs as spaces, the
// final one dropped; an empty one (a kernel thread) as "[name]", as ps shows it.
void read_command_line(int dir_fd, Seen& entry) {
    char path[32];
    stat_path(entry.pid, path);
    std::memcpy(std::strchr(path, '/'), "/cmdline", 9);
    std::string& text = entry.command_line;
    text.clear();
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        constexpr size_t most = 128 * 1024;  // a longer one is matched by its start
        char buffer[4096];
        ssize_t got;
        // A short read is the end: the kernel fills what was asked while
        // there is more, so most command lines take one read.
        while (text.size() < most && (got = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
            if (static_cast<size_t>(got) < sizeof buffer) break;
        }
        close(fd);
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (text.empty()) text = "[" + entry.command + "]";
    entry.has_command_line = true;
}

// Reads the stat of one entry into it, and what else asks for; a failure
// drops it.
void read_entry(int dir_fd, Seen& entry, unsigned what = 0) {
    char command[256];
    uint32_t flags = 0;
    uint64_t ticks = 0;
    uint32_t uid = 0;
    if (!read_stat(dir_fd, entry.pid, command, flags, ticks, (what & wants_owner) ? &uid : nullptr)) {
        entry.dropped = true;
        return;
    }
    entry.known = true;
    entry.kernel_thread = (flags & kernel_thread_flag) != 0;
    if (what & wants_owner) {
        entry.uid = process_owner(dir_fd, entry.pid, uid, entry.kernel_thread);
        entry.has_owner = true;
    }
    entry.ticks = ticks;
    entry.command.assign(command);
    if (what & wants_command_line) read_command_line(dir_fd, entry);
}

bool all_digits(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The all-digit entries by ascending pid (a real /proc lists them so).
void list_pids(DIR* dir, std::vector<Listed>& listed) {
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (all_digits(name)) listed.push_back({std::atoi(name), entry->d_ino});
    }
    auto by_pid = [](const Listed& a, const Listed& b) { return a.pid < b.pid; };
    if (!std::is_sorted(listed.begin(), listed.end(), by_pid))
        std::stable_sort(listed.begin(), listed.end(), by_pid);
}

// The listed pids with what was known of each; a pid listed twice (a
// directory "007" beside "7") pairs with as many remembered entries. A pid
// whose directory has another inode than before may be a new process on a
// recycled pid (or the cache forgot the directory): it is marked to be read.
std::vector<Seen> join_listing(const std::vector<Listed>& listed, std::vector<Seen>& old) {
    std::vector<Seen> entries;
    entries.reserve(listed.size());
    size_t j = 0;
    for (const Listed& l : listed) {
        while (j < old.size() && old[j].pid < l.pid) ++j;  // gone
        if (j < old.size() && old[j].pid == l.pid) {
            entries.push_back(std::move(old[j++]));
            Seen& e = entries.back();
            e.dropped = false;
            e.has_owner = e.has_command_line = false;
            e.moved = e.inode != l.inode;
            e.inode = l.inode;
        } else {
            entries.push_back(Seen{l.pid, false, false, false, false, l.inode, 0, {}, false, false, 0, {}});
        }
    }
    return entries;
}

// Called first by a reader thread. Every open and close takes the lock of
// the descriptor table, which all threads of a process share: with a dozen
// readers each opening and closing a file per process, a quarter of their
// time went into waiting for it. A copy of the table of its own spares the
// reader that lock (and the reference counting of a shared table). The copy
// holds the descriptors open when it was made until the reader ends with
// the snapshot; should it fail, the reader shares the table as before.
void own_descriptor_table() { unshare(CLONE_FILES); }

// Reads every entry, on the given number of threads (0: by the rule). Each
// thread reads its own contiguous part; none outlives the call.
void read_every_entry(int dir_fd, std::vector<Seen>& entries, int threads, unsigned what) {
    size_t count = entries.size();
    size_t parts = threads > 0 ? static_cast<size_t>(threads)
                               : static_cast<size_t>(full_read_threads(count));
    parts = std::max<size_t>(1, std::min(parts, count));
    auto read_part = [&entries, dir_fd, what](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) read_entry(dir_fd, entries[i], what);
    };
    if (parts <= 1) {
        read_part(0, count);
        return;
    }
    std::vector<std::thread> readers;
    readers.reserve(parts - 1);
    for (size_t part = 1; part < parts; ++part)
        readers.emplace_back(
            [&read_part](size_t begin, size_t end) {
                own_descriptor_table();
                read_part(begin, end);
            },
            count * part / parts, count * (part + 1) / parts);
    read_part(0, count / parts);
    for (std::thread& reader : readers) reader.join();
}

// ---- A full read split by pid ranges ----------------------------------------

// A real /proc places the entry of pid p at directory offset
// first_pid_offset + p, so a reader can seek to the start of its range.
constexpr off_t first_pid_offset = 258;
constexpr size_t listing_buffer = 32 * 1024;

struct LinuxDirent {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Calls each(pid, inode) for the all-digit entries of the directory fd from
// its current offset, until each returns false or the listing ends.
template <typename Each>
void each_listed(int fd, char* buffer, size_t size, Each&& each) {
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, size);
        if (got <= 0) return;
        for (long at = 0; at < got;) {
            const LinuxDirent* d = reinterpret_cast<const LinuxDirent*>(buffer + at);
            at += d->d_reclen;
            if (all_digits(d->d_name) && !each(std::atoi(d->d_name), d->d_ino)) return;
        }
    }
}

// True when proc_root is a proc file system whose directory offsets follow
// the pids: a seek to probe's offset lists probe first, or the next pid
// when probe has ended, never one past next_known.
bool seeks_by_pid(int dir_fd, int32_t probe, int32_t next_known) {
    struct statfs fs {};
    if (fstatfs(dir_fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
    const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int32_t first = -1;
    alignas(8) char buffer[512];
    if (lseek(fd, first_pid_offset + probe, SEEK_SET) >= 0)
        each_listed(fd, buffer, sizeof buffer, [&first](int32_t pid, uint64_t) {
            first = pid;
            return false;
        });
    close(fd);
    return first >= probe && first <= next_known;
}

// Lists and reads the pids in [low, high) of the directory dir_fd on a
// descriptor of its own.
void list_and_read_range(int dir_fd, int32_t low, int32_t high, unsigned what,
                         std::vector<Seen>& out) {
    const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (low > 0 && lseek(fd, first_pid_offset + low, SEEK_SET) < 0) {
        close(fd);
        return;
    }
    std::vector<char> buffer(listing_buffer);
    each_listed(fd, buffer.data(), buffer.size(), [&](int32_t pid, uint64_t inode) {
        if (pid >= high) return false;
        if (pid < low) return true;
        Seen& e = out.emplace_back(Seen{pid, false, false, false, false, inode, 0, {}, false, false, 0, {}});
        read_entry(dir_fd, e, what);
        return true;
    });
    close(fd);
}

// A full read of a real /proc over threads that each list and read one pid
// range, cut where the last snapshot's pids fall into equal parts. False
// when the directory is not one that can be split so.
bool read_split_by_pid(int dir_fd, const std::vector<int32_t>& last_pids, size_t parts,
                       unsigned what, std::vector<Seen>& entries) {
    if (parts < 2 || last_pids.size() < 2 * parts) return false;
    const size_t middle = last_pids.size() / 2;
    if (!seeks_by_pid(dir_fd, last_pids[middle], last_pids[middle + 1])) return false;
    std::vector<int32_t> cuts(parts + 1);
    cuts[0] = 0;
    for (size_t part = 1; part < parts; ++part)
        cuts[part] = last_pids[last_pids.size() * part / parts];
    cuts[parts] = INT32_MAX;
    std::vector<std::vector<Seen>> found(parts);
    for (auto& f : found) f.reserve(last_pids.size() / parts + 64);
    {
        std::vector<std::thread> readers;
        readers.reserve(parts - 1);
        for (size_t part = 1; part < parts; ++part)
            readers.emplace_back(
                [dir_fd, what](int32_t low, int32_t high, std::vector<Seen>& out) {
                    own_descriptor_table();
                    list_and_read_range(dir_fd, low, high, what, out);
                },
                cuts[part], cuts[part + 1], std::ref(found[part]));
        list_and_read_range(dir_fd, cuts[0], cuts[1], what, found[0]);
        for (std::thread& reader : readers) reader.join();
    }
    entries.clear();
    size_t total = 0;
    for (const auto& f : found) total += f.size();
    entries.reserve(total);
    for (auto& f : found)
        for (Seen& e : f) entries.push_back(std::move(e));
    return true;
}

// An incremental snapshot's reads: the first rows_shown rows again, oldest
// first (a row whose start time changed is a new process on a recycled pid
// and the next candidate is drawn), then the never-seen processes when they
// could stand among those rows or must be counted. With an age filter the
// rows are the oldest ones down to the first younger than its age, and the
// never-seen processes count among the matches once they could be as old.
void read_needed_entries(int dir_fd, std::vector<Seen>& entries, const SnapshotRequest& request,
                         const SnapshotClock& clock, uint64_t unknown_bound) {
    struct Key {
        long age;
        int32_t pid;
        uint32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    bool any_unknown = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        Seen& e = entries[i];
        if (e.known && e.moved) read_entry(dir_fd, e);
        if (e.dropped) continue;
        any_unknown |= !e.known;
        if (!e.known || (request.hide_kernel_threads && e.kernel_thread)) continue;
        keys.push_back({age_of(e.ticks, clock), e.pid, static_cast<uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return older_first(a.age, a.pid, b.age, b.pid); });

    // The summary names the first row, so at least one is read.
    const size_t wanted = static_cast<size_t>(std::max(1L, request.rows_shown));
    size_t verified = 0;
    const Key* last = nullptr;
    const long min_age = request.filter ? request.filter->min_age : 0;
    for (const Key& key : keys) {
        if (verified == wanted || key.age < min_age) break;  // younger ones are not shown
        Seen& e = entries[key.index];
        const uint64_t ticks = e.ticks;
        read_entry(dir_fd, e);
        if (e.dropped || e.ticks != ticks) continue;  // ended, or a new process
        ++verified;
        last = &key;
    }
    if (!any_unknown) return;
    // A never-seen process started at unknown_bound or later, so it is at
    // most as old as that tick: it can only stand among the rows when the
    // last of them is as young as that. With an age filter it can only match
    // when that tick is at least the filter's age old: until then it is left
    // out of the table and of the count, and from then on every never-seen
    // process is read.
    const long oldest_unknown = age_of(unknown_bound, clock);
    const bool rows_need_them = min_age > 0
                                    ? oldest_unknown >= min_age
                                    : verified < wanted || !last || oldest_unknown >= last->age;
    if (!rows_need_them && !request.hide_kernel_threads) return;  // hiding needs every flag
    for (Seen& e : entries)
        if (!e.known && !e.dropped) read_entry(dir_fd, e);
}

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

// True when needle occurs in haystack, ASCII letters of either case alike.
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

bool matches(const Seen& e, long age, const ProcessFilter& filter) {
    if (age < filter.min_age) return false;
    if (filter.by_user && (!e.has_owner || e.uid != filter.uid)) return false;
    if (filter.text.empty()) return true;
    return contains_folded(e.command, filter.text) ||
           (e.has_command_line && contains_folded(e.command_line, filter.text)) ||
           (e.has_owner && contains_folded(user_name(e.uid), filter.text));
}

// What a filter needs read of every process; an age needs nothing more
// than the start time.
unsigned filter_reads(const ProcessFilter* filter) {
    if (!filter || (!filter->by_user && filter->text.empty())) return 0;
    return wants_owner | (filter->text.empty() ? 0u : wants_command_line);
}

// The table from the entries: every row that can be shown (and that the
// filter keeps), oldest first, and after them, without a filter, the
// never-seen processes that were not read (with one they are known not to
// match: see read_needed_entries). Returns the number of rows there are
// without the filter.
size_t fill_table(const std::vector<Seen>& entries, bool hide_kernel_threads,
                  const SnapshotClock& clock, const ProcessFilter* filter,
                  std::vector<ProcessInfo>& table) {
    table.clear();
    table.reserve(entries.size());
    StartedTextCache cache;
    size_t unread = 0;
    size_t visible = 0;
    const bool filtering = filter && filter_active(*filter);
    for (const Seen& e : entries) {
        if (e.dropped || (e.known && hide_kernel_threads && e.kernel_thread)) continue;
        ++visible;
        if (!e.known) {
            ++unread;
            continue;
        }
        const long age = age_of(e.ticks, clock);
        if (filtering && !matches(e, age, *filter)) continue;
        ProcessInfo& info = table.emplace_back();
        info.pid = e.pid;
        const size_t length = std::min(e.command.size(), sizeof info.command - 1);
        std::memcpy(info.command, e.command.data(), length);
        info.command[length] = '\0';
        info.start_time = start_time_of(e.ticks, clock);
        info.age = age;
        format_started(info.start_time, info.started, cache);
        format_age_text(info.age, info.age_text);
        info.start_ticks = e.ticks;
        info.kernel_thread = e.kernel_thread;
        info.unread = false;
        info.uid = e.uid;
        info.has_owner = e.has_owner;
    }
    sort_oldest_first(table);
    if (unread == 0 || filtering) return visible;
    for (const Seen& e : entries) {
        if (e.dropped || e.known) continue;
        ProcessInfo& info = table.emplace_back();
        info = ProcessInfo{};
        info.pid = e.pid;
        info.unread = true;
    }
    return visible;
}

// The entry of a row, by pid and start time; nullptr when there is none.
Seen* entry_of(std::vector<Seen>& entries, const ProcessInfo& row) {
    auto it = std::lower_bound(entries.begin(), entries.end(), row.pid,
                               [](const Seen& e, int32_t pid) { return e.pid < pid; });
    for (; it != entries.end() && it->pid == row.pid; ++it)
        if (it->known && it->ticks == row.start_ticks) return &*it;
    return nullptr;
}

// Marks the entries of pid dropped: not a row, not counted, not remembered.
void leave_out(std::vector<Seen>& entries, int32_t pid) {
    auto it = std::lower_bound(entries.begin(), entries.end(), pid,
                               [](const Seen& e, int32_t p) { return e.pid < p; });
    for (; it != entries.end() && it->pid == pid; ++it) it->dropped = true;
}

// The owner and the command line of the first rows rows, for whoever acts on
// a shown row.
void read_shown_details(int dir_fd, std::vector<Seen>& entries, std::vector<ProcessInfo>& table,
                        long rows) {
    const size_t count = std::min(table.size(), static_cast<size_t>(std::max(0L, rows)));
    for (size_t i = 0; i < count; ++i) {
        ProcessInfo& info = table[i];
        Seen* e = info.unread ? nullptr : entry_of(entries, info);
        if (!e) continue;
        if (!e->has_owner) {
            char path[32];
            stat_path(e->pid, path);
            *std::strchr(path, '/') = '\0';
            struct stat dir {};
            if (fstatat(dir_fd, path, &dir, 0) == 0) {
                e->uid = process_owner(dir_fd, e->pid, dir.st_uid, e->kernel_thread);
                e->has_owner = true;
            }
        }
        if (!e->has_command_line) read_command_line(dir_fd, *e);
        info.uid = e->uid;
        info.has_owner = e->has_owner;
    }
}

// The clock tick now on the clock that stat's start times count.
uint64_t boot_clock_ticks(long rate) {
    timespec t{};
    if (clock_gettime(CLOCK_BOOTTIME, &t) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(t.tv_sec) * static_cast<uint64_t>(rate) +
           static_cast<uint64_t>(t.tv_nsec) * static_cast<uint64_t>(rate) / 1000000000u;
}

}  // namespace

int full_read_threads(size_t processes, unsigned cores) {
    return static_cast<int>(std::max<size_t>(1, std::min<size_t>(cores, processes / 2000)));
}

int full_read_threads(size_t processes) {
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return full_read_threads(processes, cores);
}

bool take_snapshot(const SnapshotRequest& request, std::string& message) {
    std::vector<ProcessInfo>& table = process_table();
    SnapshotMemory& memory = snapshot_memory();
    const bool same_root = memory.valid && memory.proc_root == request.proc_root;
    // A filter needs every name: it reads everything.
    const unsigned what = filter_reads(request.filter);
    const bool incremental = request.incremental && same_root && what == 0;
    const uint64_t unknown_bound = memory.unknown_bound;
    std::vector<Seen> old = std::move(memory.seen);
    memory.valid = false;
    memory.seen.clear();
    table.clear();
    counts() = SnapshotCounts{0, 0, request.filter && filter_active(*request.filter)};

    SnapshotClock clock{};
    if (!scan_stat_value(std::string(request.proc_root) + "/stat", "btime", "btime %ld",
                         clock.boot_time) ||
        clock.boot_time == 0) {
        message = no_boot_time_message;
        return false;
    }
    clock.rate = sysconf(_SC_CLK_TCK);
    if (clock.rate <= 0) clock.rate = fallback_tick_rate;
    clock.now = time(nullptr);

    // Processes that the next listing shows for the first time started after
    // this one began (a tick earlier for the rounding).
    const uint64_t listing_tick = boot_clock_ticks(clock.rate);
    DIR* dir = opendir(request.proc_root);
    if (!dir) {
        message = no_proc_dir_message;
        return false;
    }
    const int dir_fd = dirfd(dir);
    std::vector<Seen> entries;
    // A full read with the last snapshot's pids at hand splits the listing
    // too: each thread lists and reads a range of them.
    bool split = false;
    if (!incremental && request.threads != 1 && same_root && !old.empty()) {
        const size_t parts = request.threads > 0 ? static_cast<size_t>(request.threads)
                                                 : static_cast<size_t>(full_read_threads(old.size()));
        std::vector<int32_t> last_pids(old.size());
        for (size_t i = 0; i < old.size(); ++i) last_pids[i] = old[i].pid;
        split = read_split_by_pid(dir_fd, last_pids, parts, what, entries);
    }
    if (!split) {
        std::vector<Listed> listed;
        listed.reserve(old.size() + 64);
        list_pids(dir, listed);
        entries = join_listing(listed, old);
        // Before the reads, so that it is never read.
        if (request.leave_out_pid != 0) leave_out(entries, request.leave_out_pid);
        if (incremental)
            read_needed_entries(dir_fd, entries, request, clock, unknown_bound);
        else
            read_every_entry(dir_fd, entries, request.threads, what);
    }
    old.clear();
    if (split && request.leave_out_pid != 0) leave_out(entries, request.leave_out_pid);

    const size_t processes =
        fill_table(entries, request.hide_kernel_threads, clock, request.filter, table);
    if (processes == 0) {
        closedir(dir);
        table.clear();
        message = no_processes_message;
        return false;
    }
    read_shown_details(dir_fd, entries, table, request.detail_rows);
    closedir(dir);
    counts().processes = processes;
    counts().matching = table.size();

    uint64_t youngest = 0;
    bool unknown_left = false;
    for (const Seen& e : entries) {
        if (e.dropped) continue;
        if (e.known) youngest = std::max(youngest, e.ticks);
        unknown_left |= !e.known;
    }
    uint64_t bound = std::min(youngest, listing_tick > 0 ? listing_tick - 1 : 0);
    if (unknown_left && incremental) bound = std::min(bound, unknown_bound);
    std::erase_if(entries, [](const Seen& e) { return e.dropped; });
    memory.seen = std::move(entries);
    memory.unknown_bound = bound;
    memory.proc_root = request.proc_root;
    memory.clock = clock;
    memory.hide_kernel_threads = request.hide_kernel_threads;
    memory.valid = true;
    return true;
}

bool refilter_last_snapshot(const ProcessFilter& filter, long detail_rows) {
    SnapshotMemory& memory = snapshot_memory();
    if (!memory.valid) return false;
    const int dir_fd = open(memory.proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    // What the last snapshot did not need is read now, once: the processes
    // it left unread and what the filter looks at. Ages stay those of the
    // snapshot.
    const unsigned what = filter_reads(&filter);
    for (Seen& e : memory.seen) {
        const bool hidden = e.known && memory.hide_kernel_threads && e.kernel_thread;
        if (e.dropped || hidden) continue;
        const bool missing = ((what & wants_owner) && !e.has_owner) ||
                             ((what & wants_command_line) && !e.has_command_line);
        if (!e.known) {
            read_entry(dir_fd, e, what);
        } else if (missing) {
            const Seen before = e;
            read_entry(dir_fd, e, what);
            // A process that ended since, or a new one on its pid, keeps the
            // row the snapshot took; only a matching owner and command line of
            // its own would mislead.
            if (e.dropped || e.ticks != before.ticks) {
                e = before;
                e.has_owner = e.has_command_line = true;
                e.uid = UINT32_MAX;
                e.command_line.clear();
            }
        }
    }
    std::vector<ProcessInfo>& table = process_table();
    const size_t processes =
        fill_table(memory.seen, memory.hide_kernel_threads, memory.clock, &filter, table);
    read_shown_details(dir_fd, memory.seen, table, detail_rows);
    close(dir_fd);
    std::erase_if(memory.seen, [](const Seen& e) { return e.dropped; });
    counts() = SnapshotCounts{processes, table.size(), filter_active(filter)};
    return true;
}

SnapshotTimes last_snapshot_times() {
    const SnapshotMemory& memory = snapshot_memory();
    if (!memory.valid) return {};
    return {memory.clock.now, memory.clock.boot_time, memory.clock.rate};
}

namespace {

// The ages of the rows the last snapshot left unread. An entry not read yet
// is read now and kept: the next snapshot knows the process, and takes its
// bound on the unknown ones from there instead of keeping the one this
// process was first listed under, so each such process is read once.
std::vector<long> unread_ages(std::span<const ProcessInfo> rows) {
    SnapshotMemory& memory = snapshot_memory();
    std::vector<long> ages;
    int dir_fd = -1;
    for (const ProcessInfo& row : rows) {
        const auto e = std::lower_bound(memory.seen.begin(), memory.seen.end(), row.pid,
                                        [](const Seen& s, int32_t pid) { return s.pid < pid; });
        if (e == memory.seen.end() || e->pid != row.pid) continue;
        if (!e->known) {
            if (dir_fd < 0)
                dir_fd = open(memory.proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            Seen read = *e;
            read_entry(dir_fd, read);
            if (read.dropped) continue;  // ended since: it is no age
            *e = std::move(read);
        }
        ages.push_back(age_of(e->ticks, memory.clock));
    }
    if (dir_fd >= 0) close(dir_fd);
    return ages;
}

}  // namespace

void count_rows_at_least(std::span<const long> ages, std::span<size_t> counts) {
    const std::vector<ProcessInfo>& table = process_table();
    // fill_table puts the rows it read first, oldest first, and the unread after them.
    const auto read_end = std::partition_point(
        table.begin(), table.end(), [](const ProcessInfo& row) { return !row.unread; });
    const SnapshotMemory& memory = snapshot_memory();
    // Every unread process started at the bound or later, so none is older than this.
    const long unread_most =
        read_end != table.end() && memory.valid ? age_of(memory.unknown_bound, memory.clock) : -1;
    std::vector<long> unread;
    bool unread_taken = false;
    for (size_t i = 0; i < ages.size() && i < counts.size(); ++i) {
        const long age = ages[i];
        counts[i] = static_cast<size_t>(
            std::partition_point(table.begin(), read_end,
                                 [age](const ProcessInfo& row) { return row.age >= age; }) -
            table.begin());
        if (unread_most < age) continue;
        if (!unread_taken) unread = unread_ages({read_end, table.end()});
        unread_taken = true;
        counts[i] += static_cast<size_t>(
            std::count_if(unread.begin(), unread.end(), [age](long a) { return a >= age; }));
    }
}


bool filter_active(const ProcessFilter& filter) {
    return filter.by_user || !filter.text.empty() || filter.min_age > 0;
}

const SnapshotCounts& snapshot_counts() { return counts(); }

std::string process_command_line(const ProcessInfo& row) {
    SnapshotMemory& memory = snapshot_memory();
    const Seen* e = row.unread ? nullptr : entry_of(memory.seen, row);
    return e && e->has_command_line ? e->command_line : std::string();
}

bool parse_status_effective_uid(std::string_view status, uint32_t& uid) {
    const size_t line = status.find("\nUid:");
    if (line == std::string_view::npos) return false;
    size_t at = line + 5;
    // The real uid, then the effective one.
    for (int field = 0; field < 2; ++field) {
        while (at < status.size() && (status[at] == '\t' || status[at] == ' ')) ++at;
        uint64_t value = 0;
        const size_t start = at;
        for (; at < status.size() && status[at] >= '0' && status[at] <= '9'; ++at) {
            value = value * 10 + static_cast<uint64_t>(status[at] - '0');
            if (value > UINT32_MAX) return false;
        }
        if (at == start) return false;
        uid = static_cast<uint32_t>(value);
    }
    return true;
}

uint32_t process_owner(int dir_fd, int32_t pid, uint32_t entry_uid, bool kernel_thread) {
    if (!owner_needs_status(entry_uid, kernel_thread)) return entry_uid;
    char path[32];
    stat_path(pid, path);
    std::memcpy(std::strchr(path, '/'), "/status", 8);
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return entry_uid;
    // The Uid line comes ninth, well inside the first kilobyte.
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    uint32_t uid = entry_uid;
    if (got <= 0 || !parse_status_effective_uid({buffer, static_cast<size_t>(got)}, uid))
        return entry_uid;
    return uid;
}

bool read_process_owner(const char* proc_root, int32_t pid, bool kernel_thread, uint32_t& uid) {
    const int dir_fd = open(proc_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    char path[32];
    stat_path(pid, path);
    *std::strchr(path, '/') = '\0';
    struct stat entry {};
    const bool found = fstatat(dir_fd, path, &entry, 0) == 0;
    if (found) uid = process_owner(dir_fd, pid, entry.st_uid, kernel_thread);
    close(dir_fd);
    return found;
}

const std::string& user_name(uint32_t uid) {
    static std::unordered_map<uint32_t, std::string> names;
    auto [it, added] = names.try_emplace(uid);
    if (added) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            it->second = found->pw_name;
        else
            it->second = std::to_string(uid);
    }
    return it->second;
}

bool find_user(const std::string& name, uint32_t& uid) {
    if (!name.empty() && std::all_of(name.begin(), name.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(name.c_str(), &end, 10);
        if (errno != 0 || value >= UINT32_MAX) return false;
        uid = static_cast<uint32_t>(value);
        return true;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    uid = found->pw_uid;
    return true;
}

bool collect_processes(std::string& message, const char* proc_root, bool hide_kernel_threads) {
    SnapshotRequest request;
    request.proc_root = proc_root;
    request.hide_kernel_threads = hide_kernel_threads;
    return take_snapshot(request, message);
}

void fill_age_texts() {
    for (ProcessInfo& info : process_table()) format_age_text(info.age, info.age_text);
}

// ---- Output ----------------------------------------------------------------

namespace {

// A large table leaves in few large writes instead of one per stdio buffer.
constexpr size_t table_piece = 64 * 1024;

// One piece of the table. A stream with a descriptor gets it in one write
// after whatever it still buffers; others (a memory stream) through stdio.
// False when the output refuses it.
bool write_piece(FILE* out, const char* data, size_t size) {
    const int fd = fileno(out);
    if (fd < 0) return std::fwrite(data, 1, size, out) == size;
    if (std::fflush(out) != 0) return false;
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The table of process_columns for the process table (see
// format_console_table).
template <class Emit>
void format_table(long n, size_t piece, Emit&& emit) {
    format_console_table<process_columns>(process_table(), n, piece, emit);
}

}  // namespace

void print_process_table(long n, FILE* out) {
    format_table(n, table_piece,
                 [out](const char* data, size_t size) { return write_piece(out, data, size); });
}

std::string process_row_text(const ProcessInfo& row) {
    TableBuffer buffer;
    buffer.bytes.resize(1024);
    std::string safe[process_column_count];
    append_row<process_columns>(buffer, row, safe);
    return std::string(buffer.bytes.data(), buffer.used - 1);  // without its newline
}

std::string process_table_text(long n) {
    std::string text;
    format_table(n, table_piece, [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    });
    return text;
}

// ---- Live counts -----------------------------------------------------------

std::vector<std::string> read_live_counts(const char* proc_root) {
    unsigned long process_count = 0;
    if (DIR* dir = opendir(proc_root)) {
        // Only the first character is tested: this is a cheap count for the
        // log, not the snapshot's filter.
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') ++process_count;
        closedir(dir);
    }
    long running = 0;
    if (!scan_stat_value(std::string(proc_root) + "/stat", "procs_running", "procs_running %ld",
                         running))
        running = 0;
    return {std::to_string(process_count), std::to_string(running)};
}

std::vector<std::string> sample_live_counts() { return read_live_counts(); }
