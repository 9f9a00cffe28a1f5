/*
 * Reads process and machine facts from a proc file system: the pids, each process's stat line,
 * command line and owner, and single numbers of the machine-wide stat file. Most per-process
 * readers take a directory descriptor and a pid, build a short relative path with pid_path and
 * open the file below that directory. Reading is kept apart from parsing, so the parsers work on
 * plain bytes as well. Processes may vanish at any moment, so a failed open or read is an ordinary
 * result, answered with false or a fallback value. A ranged listing is opened once, drained batch
 * by batch and then closed by its user.
 */
#include "app/proc/proc_read.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/proc/decimal.h"

// ---- Paths -------------------------------------------------------------------

void pid_path(int32_t pid, const char* name, char (&path)[32]) {
    // append_decimal takes no negative value, so such a pid goes through snprintf.
    if (pid < 0) {
        if (name[0])
            std::snprintf(path, sizeof path, "%d/%s", pid, name);
        else
            std::snprintf(path, sizeof path, "%d", pid);
        return;
    }
    // A pid has up to 10 digits, so with the slash and the terminator name may be at most 20
    // characters long. Pid 42 with "stat" gives "42/stat", and with an empty name just "42".
    char* p = append_decimal(path, pid, 1);
    if (name[0]) *p++ = '/';
    std::memcpy(p, name, std::strlen(name) + 1);
}

// ---- The listing ---------------------------------------------------------------

namespace {

// A real /proc places the entry of pid p at directory offset
// first_pid_offset + p, so a reader can seek to the start of its range.
constexpr off_t first_pid_offset = 258;
constexpr size_t listing_buffer = 32 * 1024;

// The record getdents64 fills in. d_name runs on past its one declared character up to its
// terminator, so the next record is found by d_reclen and not by the size of this struct.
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
        // 0 is the end of the directory and a negative result an error; both simply end the walk,
        // so the caller can't tell them apart.
        if (got <= 0) return;
        for (long at = 0; at < got;) {
            const LinuxDirent* d = reinterpret_cast<const LinuxDirent*>(buffer + at);
            at += d->d_reclen;
            if (is_pid_name(d->d_name) && !each(std::atoi(d->d_name), d->d_ino)) return;
        }
    }
}

}  // namespace

// Accepts digits only, which leaves out ".", "self" and the empty name. The length is not limited
// here.
bool is_pid_name(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Adds to listed without clearing it, and then orders the whole vector by pid. A proc listing
// normally comes in ascending order already, so the cheap check usually spares the sort.
void list_pids(DIR* dir, std::vector<ListedPid>& listed) {
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (is_pid_name(name)) listed.push_back({std::atoi(name), entry->d_ino});
    }
    auto by_pid = [](const ListedPid& a, const ListedPid& b) { return a.pid < b.pid; };
    if (!std::is_sorted(listed.begin(), listed.end(), by_pid))
        std::stable_sort(listed.begin(), listed.end(), by_pid);
}

// Tests on the live directory whether an offset computed from a pid really leads there. With probe
// 500 and next_known 512, the first pid found after the seek must lie in 500 to 512; no pid at
// all, or one outside, means the caller can't rely on seeking.
bool seeks_by_pid(int dir_fd, int32_t probe, int32_t next_known) {
    struct statfs fs {};
    // On another file system a directory offset has a different meaning, so the rule is not even
    // tried there.
    if (fstatfs(dir_fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
    // Opening "." anew gives a separate file offset; a dup of dir_fd would share its offset, and
    // the seek would disturb the caller's listing.
    const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int32_t first = -1;
    // The records are read in place and begin with 64-bit fields, hence the alignment.
    alignas(8) char buffer[512];
    if (lseek(fd, first_pid_offset + probe, SEEK_SET) >= 0)
        each_listed(fd, buffer, sizeof buffer, [&first](int32_t pid, uint64_t) {
            first = pid;
            return false;
        });
    close(fd);
    return first >= probe && first <= next_known;
}

// On success the listing owns its descriptor until close_pid_range; on failure nothing stays open.
// The range includes low and excludes high.
bool open_pid_range(int dir_fd, int32_t low, int32_t high, PidRangeListing& listing) {
    listing = PidRangeListing{};
    listing.fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing.fd < 0) return false;
    // From 0 down there is nothing to skip, so the listing starts at the directory's beginning.
    if (low > 0 && lseek(listing.fd, first_pid_offset + low, SEEK_SET) < 0) {
        close_pid_range(listing);
        return false;
    }
    listing.low = low;
    listing.high = high;
    listing.buffer.resize(listing_buffer);
    return true;
}

// Gives the next pids of the range, at most one buffer's worth. A buffer without a match is not
// the end, so reading goes on until something is found or the listing is done; false therefore
// means that nothing more will come.
bool next_pid_batch(PidRangeListing& listing, std::vector<ListedPid>& batch) {
    batch.clear();
    while (!listing.done && batch.empty()) {
        const long got =
            syscall(SYS_getdents64, listing.fd, listing.buffer.data(), listing.buffer.size());
        if (got <= 0) listing.done = true;
        for (long at = 0; at < got && !listing.done;) {
            const LinuxDirent* d =
                reinterpret_cast<const LinuxDirent*>(listing.buffer.data() + at);
            // Moved on before the name is tested, so that the continue below can't stay on the
            // same record.
            at += d->d_reclen;
            if (!is_pid_name(d->d_name)) continue;
            const int32_t pid = std::atoi(d->d_name);
            // Entries come in ascending order, so the first pid at or past high ends the range and
            // the rest is not read.
            listing.done = pid >= listing.high;
            if (!listing.done && pid >= listing.low) batch.push_back({pid, d->d_ino});
        }
    }
    return !batch.empty();
}

void close_pid_range(PidRangeListing& listing) {
    if (listing.fd >= 0) close(listing.fd);
    // Marks the listing as closed, so a second call does nothing.
    listing.fd = -1;
}

// ---- The stat line ---------------------------------------------------------------

namespace {

bool is_stat_delimiter(char c) { return c == ' '; }

// A field as the strto* functions read it: leading white space (a space
// ends the field), an optional sign, digits. overflow when the digits do
// not fit in 64 bits.
struct FieldNumber {
    // The digits without their sign; each caller decides how a negative or overflowing number is
    // turned into its own type.
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
};

FieldNumber field_number(std::string_view field) {
    FieldNumber number;
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p < end && (*p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
    if (p < end && (*p == '+' || *p == '-')) {
        number.negative = *p == '-';
        ++p;
    }
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tested before the multiplication. After 1844674407370955161 a digit 5 still fits, giving
        // exactly UINT64_MAX, while a 6 sets overflow. The flag stays set though magnitude wraps
        // from then on.
        if (number.magnitude > (UINT64_MAX - digit) / 10) number.overflow = true;
        number.magnitude = number.magnitude * 10 + digit;
    }
    return number;
}

}  // namespace

// A command may itself hold spaces and parentheses, so it reaches from the first "(" to the last
// ")": "42 (a) b) S 1" gives "a) b" and the fields "S" and "1". The views point into data, which
// must outlive out.
bool split_stat_line(const char* data, size_t len, StatLine& out) {
    // A NUL inside the data ends the line early.
    len = strnlen(data, len);
    const char* open = static_cast<const char*>(std::memchr(data, '(', len));
    const char* close = static_cast<const char*>(memrchr(data, ')', len));
    if (!open || !close || close < open) return false;
    out.command = {open + 1, static_cast<size_t>(close - open - 1)};
    // One before the first field: no field has been found yet.
    out.last = stat_state - 1;

    const char* p = close + 1;
    const char* end = data + len;
    const char* line_end =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    // The newline stays inside the range. Only a space ends a field, so the newline sticks to the
    // last one, where field_number stops at it.
    if (line_end) end = line_end + 1;
    // Nothing after stat_resident is wanted, so the rest of the line is not split.
    while (out.last < stat_resident) {
        while (p < end && is_stat_delimiter(*p)) ++p;
        if (p == end) break;
        const char* field_end = p;
        while (field_end < end && !is_stat_delimiter(*field_end)) ++field_end;
        out.fields[++out.last - stat_state] = {p, static_cast<size_t>(field_end - p)};
        p = field_end;
    }
    return true;
}

uint64_t stat_unsigned(std::string_view field) {
    const FieldNumber number = field_number(field);
    if (number.overflow) return UINT64_MAX;
    // A negative number wraps around as strtoull does it: "-1" gives UINT64_MAX.
    return number.negative ? 0 - number.magnitude : number.magnitude;
}

int32_t stat_int32(std::string_view field) {
    const FieldNumber number = field_number(field);
    const uint64_t magnitude = number.overflow ? UINT64_MAX : number.magnitude;
    // The magnitude 2147483648 belongs to INT32_MIN and has no positive int32_t, so it is caught
    // before the cast and the negation.
    if (number.negative)
        return magnitude >= uint64_t{1} << 31 ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return magnitude > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(magnitude);
}

bool parse_stat_line(const char* data, size_t len, ParsedStat& out) {
    StatLine line;
    // A line that ends before its start time is refused before anything is stored, so out keeps
    // its old contents.
    if (!split_stat_line(data, len, line) || line.last < stat_start_time) return false;
    // A longer command is cut to leave room for the terminator.
    const size_t length = std::min(line.command.size(), sizeof out.command - 1);
    std::memcpy(out.command, line.command.data(), length);
    out.command[length] = '\0';
    // A split field holds at least one byte, so there is a first character.
    out.state = line.field(stat_state)[0];
    out.parent_pid = stat_int32(line.field(stat_parent));
    out.flags = static_cast<uint32_t>(stat_unsigned(line.field(stat_flags)));
    out.start_ticks = stat_unsigned(line.field(stat_start_time));
    out.cpu_ticks =
        stat_unsigned(line.field(stat_user_time)) + stat_unsigned(line.field(stat_system_time));
    out.resident = stat_unsigned(line.field(stat_resident));
    return true;
}

bool read_stat(int dir_fd, const char* path, ParsedStat& out, uint32_t* file_uid) {
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // gone since the listing
    char buffer[1024];
    // One read has to bring the whole line; what lies beyond 1023 bytes is not seen.
    const ssize_t length = read(fd, buffer, sizeof buffer - 1);
    struct stat file {};
    // Asked of the open descriptor, this saves a second path lookup. When fstat fails, *file_uid
    // stays as the caller set it.
    if (file_uid && fstat(fd, &file) == 0) *file_uid = file.st_uid;
    close(fd);
    // A process that exits between the open and the read ends up here.
    if (length <= 0) return false;
    return parse_stat_line(buffer, static_cast<size_t>(length), out);
}

// ---- The command line ---------------------------------------------------------------

void read_command_line(int dir_fd, int32_t pid, std::string_view command, std::string& out,
                       size_t most) {
    char path[32];
    pid_path(pid, "cmdline", path);
    // The old text goes first, so a failed open leaves out empty and leads to the name in brackets
    // below.
    out.clear();
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        ssize_t got;
        // A short read is the end: the kernel fills what was asked while
        // there is more, so most command lines take one read.
        while (out.size() < most && (got = read(fd, buffer, sizeof buffer)) > 0) {
            // most is tested before a read and not after it, so out can end up longer: with most
            // at 5000, two full reads give 8192 bytes.
            out.append(buffer, static_cast<size_t>(got));
            if (static_cast<size_t>(got) < sizeof buffer) break;
        }
        close(fd);
    }
    while (!out.empty() && out.back() == '\0') out.pop_back();
    // The arguments are separated by NULs. The trailing ones are gone by now, so "ls", NUL, "-l",
    // NUL becomes "ls -l" without a space at its end.
    std::replace(out.begin(), out.end(), '\0', ' ');
    // Kernel threads have an empty command line, and a vanished process has none to read; both
    // show the command instead.
    if (out.empty()) command_in_brackets(command, out);
}

void command_in_brackets(std::string_view command, std::string& out) {
    // command must not be a view of out, whose text is dropped here before command is copied.
    out.clear();
    out += '[';
    out += command;
    out += ']';
}

// ---- The owner ------------------------------------------------------------------------

bool parse_status_effective_uid(std::string_view status, uint32_t& uid) {
    // The newline in the search ties the match to the start of a line, so the same letters within
    // another line don't count.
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
            // Checked after each digit, so the 64-bit value can't overflow however many digits
            // follow.
            if (value > UINT32_MAX) return false;
        }
        if (at == start) return false;
        // Written in both rounds, the effective uid over the real one. If the second field is
        // broken, uid still holds the real one although the result is false.
        uid = static_cast<uint32_t>(value);
    }
    return true;
}

uint32_t owner_from_status(uint32_t entry_uid, bool kernel_thread, std::string_view status) {
    uint32_t uid = entry_uid;
    // A failed parse may have changed uid already, so entry_uid is returned and not uid.
    if (!owner_needs_status(entry_uid, kernel_thread) || !parse_status_effective_uid(status, uid))
        return entry_uid;
    return uid;
}

// Opens the status file only when the entry's own uid doesn't settle the owner. Every failure on
// the way falls back to entry_uid, so the caller gets some owner in any case.
uint32_t process_owner(int dir_fd, int32_t pid, uint32_t entry_uid, bool kernel_thread) {
    if (!owner_needs_status(entry_uid, kernel_thread)) return entry_uid;
    char path[32];
    pid_path(pid, "status", path);
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return entry_uid;
    // The Uid line comes ninth, well inside the first kilobyte.
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) return entry_uid;
    return owner_from_status(entry_uid, kernel_thread, {buffer, static_cast<size_t>(got)});
}

// False means that the pid's entry could not be looked up, and uid is then unchanged. An
// unreadable status file is no failure here, since process_owner falls back to the entry's uid.
bool read_owner_at(int dir_fd, int32_t pid, bool kernel_thread, uint32_t& uid) {
    char path[32];
    pid_path(pid, "", path);
    struct stat entry {};
    if (fstatat(dir_fd, path, &entry, 0) != 0) return false;
    uid = process_owner(dir_fd, pid, entry.st_uid, kernel_thread);
    return true;
}

bool read_process_owner(const char* proc_root, int32_t pid, bool kernel_thread, uint32_t& uid) {
    const int dir_fd = open(proc_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    const bool found = read_owner_at(dir_fd, pid, kernel_thread, uid);
    close(dir_fd);
    return found;
}

// ---- The machine -----------------------------------------------------------------------

namespace {

bool is_scanf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number after word when line (without its newline) starts with word:
// white space, an optional sign, at least one digit; too many saturate.
bool number_after(std::string_view line, std::string_view word, long& value) {
    // This is a bare prefix test and the white space after it is optional, so word has to be
    // distinctive: "cpu" would also match a line "cpu0 15" and give 0.
    if (!line.starts_with(word)) return false;
    size_t at = word.size();
    while (at < line.size() && is_scanf_space(line[at])) ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
    const size_t digits = at;
    unsigned long magnitude = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
        magnitude = std::min(magnitude * 10 + static_cast<unsigned long>(line[at] - '0'),
                             static_cast<unsigned long>(LONG_MAX) + 1);
    if (at == digits) return false;
    if (negative) {
        value = magnitude > static_cast<unsigned long>(LONG_MAX) ? LONG_MIN
                                                                 : -static_cast<long>(magnitude);
    } else {
        value = magnitude > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX
                                                                 : static_cast<long>(magnitude);
    }
    return true;
}

// The lines of buffer[0, size) that end in a newline, from start on: true
// once one gives the number. start ends at the first byte after them.
// skip_first: the first line's start has been looked at already.
bool number_on_lines(const char* buffer, size_t size, size_t& start, bool& skip_first,
                     std::string_view word, long& value) {
    while (const char* newline =
               static_cast<const char*>(std::memchr(buffer + start, '\n', size - start))) {
        const size_t end = static_cast<size_t>(newline - buffer);
        const bool found =
            !skip_first && number_after({buffer + start, end - start}, word, value);
        // Only the first line can be the tail of an overlong one; the lines after it are looked at
        // as usual.
        skip_first = false;
        start = end + 1;
        if (found) return true;
    }
    return false;
}

}  // namespace

bool read_stat_number(const char* proc_root, std::string_view word, long& value) {
    const int fd = open((std::string(proc_root) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Line by line as the reads bring them, so that the reading stops at the
    // line sought: most of the file is one read.
    char buffer[8192];
    size_t held = 0;         // the start of a line whose end has not come yet
    bool looked_at = false;  // that line's start is past: a line longer than the buffer
    bool found = false;
    for (;;) {
        // held is below the buffer's size here, as a full buffer is emptied further down. So at
        // least one byte is asked for, and 0 can only mean the end of the file.
        const ssize_t got = read(fd, buffer + held, sizeof buffer - held);
        if (got < 0 && errno == EINTR) continue;
        const size_t size = held + (got > 0 ? static_cast<size_t>(got) : 0);
        size_t start = 0;
        found = number_on_lines(buffer, size, start, looked_at, word, value);
        if (found || got <= 0) {
            // The last line needs no newline.
            found = found ||
                    (!looked_at && number_after({buffer + start, size - start}, word, value));
            break;
        }
        held = size - start;
        // The unfinished line moves to the front so that the next read continues it. The two areas
        // may overlap, which rules out memcpy.
        std::memmove(buffer, buffer + start, held);
        if (held == sizeof buffer) {
            // Only a line's start can hold the word: the rest is passed over.
            found = !looked_at && number_after({buffer, held}, word, value);
            if (found) break;
            looked_at = true;
            held = 0;
        }
    }
    close(fd);
    return found;
}

bool read_boot_time(const char* proc_root, long& boot_time) {
    // A boot time of 0 counts as missing, though boot_time has been overwritten with it.
    return read_stat_number(proc_root, "btime", boot_time) && boot_time != 0;
}

long clock_tick_rate() {
    const long rate = sysconf(_SC_CLK_TCK);
    return rate > 0 ? rate : 100;  // 100 when sysconf has no answer
}

// The time since boot in clock ticks, time in suspend included; UINT64_MAX stands for a failed
// clock.
uint64_t boot_clock_ticks(long rate) {
    timespec t{};
    if (clock_gettime(CLOCK_BOOTTIME, &t) != 0) return UINT64_MAX;
    // Whole seconds and the fraction are converted apart, and the fraction is rounded down:
    // 12.345678901 s at a rate of 100 gives 1200 + 34 = 1234 ticks.
    return static_cast<uint64_t>(t.tv_sec) * static_cast<uint64_t>(rate) +
           static_cast<uint64_t>(t.tv_nsec) * static_cast<uint64_t>(rate) / 1000000000u;
}

// ---- Live counts ---------------------------------------------------------------------------

std::vector<std::string> read_live_counts(const char* proc_root) {
    // The result has two entries even when nothing can be read: the process count and then the
    // running count, each "0" if its source fails.
    unsigned long process_count = 0;
    if (DIR* dir = opendir(proc_root)) {
        // Only the first character is tested: this is a cheap count for the
        // log, not the snapshot's filter.
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') ++process_count;
        closedir(dir);
    }
    long running = 0;
    if (!read_stat_number(proc_root, "procs_running", running)) running = 0;
    return {std::to_string(process_count), std::to_string(running)};
}

std::vector<std::string> sample_live_counts() { return read_live_counts(); }
