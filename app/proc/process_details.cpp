/*
 * Gathers what the details window shows of one process and formats its times and sizes as text.
 * read_process_details drives it: the stat line comes first and decides whether the process is
 * there, then the boot time turns its ticks into dates, and the status text is read once for both
 * the resident size and the owner. The family comes last, because the meaning of the state depends
 * on the parent's name found before it. Once stat and boot time are read, a later reading that
 * fails does not fail the whole.
 */
#include "app/proc/process_details.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "app/proc/proc_read.h"
#include "app/proc/process_family.h"
#include "app/proc/process_state.h"
#include "app/proc/process_unit.h"
#include "app/proc/process_info.h"
#include "app/proc/users.h"

namespace {

// The window shows and copies the whole command line, up to this.
constexpr size_t details_command_line_most = 1 << 20;

// The whole of a small file at path below dir_fd; false when it cannot be opened.
bool read_small_file(int dir_fd, const char* path, std::string& out, size_t limit = 1 << 20) {
    // Emptied before the open, so a caller that ignores the result finds an empty text and not an
    // old one.
    out.clear();
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    // The limit is tested before each read, so the last one can overshoot it by up to 4095 bytes,
    // which the resize below cuts off. A read error ends the loop as the end of the file does, and
    // what was read so far is kept.
    for (ssize_t got; out.size() < limit && (got = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    close(fd);
    if (out.size() > limit) out.resize(limit);
    return true;
}

bool read_pid_file(int dir_fd, int32_t pid, const char* name, std::string& out) {
    char path[32];
    pid_path(pid, name, path);
    return read_small_file(dir_fd, path, out);
}

std::string link_target(int dir_fd, int32_t pid, const char* name) {
    char path[32];
    pid_path(pid, name, path);
    char buffer[4096];
    const ssize_t got = readlinkat(dir_fd, path, buffer, sizeof buffer);
    if (got < 0) return not_readable_text;
    // readlinkat writes no final NUL, so the length must come from its result; a target longer
    // than the buffer is cut to 4096 bytes.
    return std::string(buffer, static_cast<size_t>(got));
}

// boot_time + ticks / rate; a start past what time_t holds (a garbage tick
// count) stops at its end.
time_t start_time_of(long boot_time, uint64_t ticks, long rate) {
    // The division drops the part of a second, and rate must not be 0. With a boot time of 1000
    // and 250 ticks at 100 a second, the start is 1002.
    const uint64_t since_boot = ticks / static_cast<uint64_t>(rate);
    constexpr time_t most = std::numeric_limits<time_t>::max();
    // most - boot_time, which fits for every boot time, taken modulo 2^64.
    const uint64_t room = static_cast<uint64_t>(most) - static_cast<uint64_t>(boot_time);
    return since_boot > room ? most
                             : static_cast<time_t>(static_cast<uint64_t>(boot_time) + since_boot);
}

// The texts of the start time and the age at now.
void fill_times(ProcessDetails& details, long boot_time, long rate, time_t now) {
    details.cpu_text = format_cpu_time(details.cpu_ticks, rate);
    details.start_time = start_time_of(boot_time, details.start_ticks, rate);
    char started[32];
    format_started_text(details.start_time, started);
    details.started = started;
    char age[32];
    // A start that lies after now, as when the wall clock was set back, shows as an age of 0
    // instead of a negative one.
    format_age_text(now > details.start_time ? static_cast<long>(now - details.start_time) : 0,
                    age);
    details.age_text = age;
}

// stat's rss leaves out what the per-CPU counters still hold (on a busy
// process, pages by the hundred); status's VmRSS sums them.
void fill_resident(const std::string& status, ProcessDetails& details) {
    // The newline in the pattern ties the match to the start of a line, and the 7 below skips the
    // pattern's own length. strtoull passes over the blanks before the number, which is in KiB.
    // Without the line, as for a kernel thread, the size from stat stands.
    const size_t at = status.find("\nVmRSS:");
    if (at != std::string::npos)
        details.resident_bytes =
            static_cast<uint64_t>(std::strtoull(status.c_str() + at + 7, nullptr, 10)) * 1024;
    details.resident_text = format_memory(details.resident_bytes);
}

// The parent's name, the owner, the command line and the two links.
void fill_names(int dir_fd, int32_t pid, const std::string& status, ProcessDetails& details) {
    std::string parent_line;
    StatLine parent;
    // A parent pid of 0 means there is no parent to look up. If the parent has ended since, its
    // name is left unset.
    if (details.parent_pid > 0 &&
        read_pid_file(dir_fd, details.parent_pid, "stat", parent_line) &&
        split_stat_line(parent_line.data(), parent_line.size(), parent))
        details.parent_name = std::string(parent.command);

    char path[32];
    pid_path(pid, "", path);
    struct stat st {};
    // The empty name makes the path the process's directory, whose owner is the entry's uid.
    // owner_from_status then replaces it where the rule for root's entries asks for that.
    if (fstatat(dir_fd, path, &st, 0) == 0) details.uid = st.st_uid;
    details.uid = owner_from_status(details.uid, details.kernel_thread, status);
    details.user_name = user_name(details.uid);

    // details.command must be filled by now: it is what shows in brackets when the command line is
    // empty.
    read_command_line(dir_fd, pid, details.command, details.command_line,
                      details_command_line_most);
    details.executable = link_target(dir_fd, pid, "exe");
    details.working_dir = link_target(dir_fd, pid, "cwd");
}

// The ancestry, the children and what the state means.
void fill_family(const char* proc_root, ProcessDetails& details) {
    // One listing serves both the ancestry and the children, so the two agree with each other.
    // details.pid must be set before this.
    const std::vector<FamilyLink> links = read_family_links(proc_root);
    details.ancestry = ancestry_text(ancestry_of(links, details.pid));
    details.children = children_count(links, details.pid);
    details.state_meaning =
        process_state_meaning(details.state, details.parent_pid, details.parent_name);
}

}  // namespace

const char* process_state_name(char state) {
    switch (state) {
        case 'R': return "running";
        case 'S': return "sleeping";
        case 'D': return "disk sleep";
        case 'Z': return "zombie";
        case 'T': return "stopped";
        case 't': return "tracing stop";
        case 'X': return "dead";
        case 'I': return "idle";
        case 'P': return "parked";
        default: return "unknown";
    }
}

std::string format_cpu_time(uint64_t ticks, long rate) {
    if (rate <= 0) rate = 100;
    const auto per_second = static_cast<uint64_t>(rate);
    // Whole seconds and the remainder are scaled apart, because ticks * 100 would overflow for
    // large counts. At 100 ticks a second, 12345 ticks give 123 * 100 + 45 = 12345 centiseconds,
    // shown as "2:03.45".
    const uint64_t centis = ticks / per_second * 100 + ticks % per_second * 100 / per_second;
    const uint64_t seconds = centis / 100;
    char text[64];
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu.%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60),
                      static_cast<unsigned long long>(centis % 100));
    } else {
        // From an hour on the hundredths are dropped: 3725 seconds show as "1:02:05".
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

std::string format_memory(uint64_t bytes) {
    char text[64];
    // The unit is chosen before rounding: 1572864 bytes are 1536 KiB and show as "1.5 MiB". Below
    // 1 MiB the KiB are whole and rounded down.
    const double kib = static_cast<double>(bytes) / 1024.0;
    if (kib < 1024.0) {
        std::snprintf(text, sizeof text, "%llu KiB",
                      static_cast<unsigned long long>(bytes / 1024));
    } else if (kib < 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.2f GiB", kib / (1024.0 * 1024.0));
    }
    return text;
}

bool parse_details_stat(std::string_view line, ProcessDetails& details) {
    StatLine stat;
    // Asking for field 24 means that all the fields read below are there, so taking the first byte
    // of the state needs no check of its own. Nothing is written to details before this test
    // passes.
    if (!split_stat_line(line.data(), line.size(), stat) || stat.last < stat_resident)
        return false;
    details.command = std::string(stat.command);
    details.state = stat.field(stat_state)[0];
    details.state_text =
        std::string(1, details.state) + " (" + process_state_name(details.state) + ")";
    details.parent_pid = stat_int32(stat.field(stat_parent));
    details.kernel_thread = (stat_unsigned(stat.field(stat_flags)) & kernel_thread_flag) != 0;
    const uint64_t user = stat_unsigned(stat.field(stat_user_time));
    const uint64_t system = stat_unsigned(stat.field(stat_system_time));
    // Held at the largest value, since a wrapped sum would show a huge time as a small one; the
    // page product below is held the same way.
    details.cpu_ticks = user > UINT64_MAX - system ? UINT64_MAX : user + system;
    details.nice = stat_int32(stat.field(stat_nice));
    details.threads = stat_int32(stat.field(stat_threads));
    details.start_ticks = stat_unsigned(stat.field(stat_start_time));
    const uint64_t pages = stat_unsigned(stat.field(stat_resident));
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    details.resident_bytes = pages > UINT64_MAX / page ? UINT64_MAX : pages * page;
    return true;
}

bool read_process_details(int32_t pid, ProcessDetails& details, std::string& message,
                          const char* proc_root, time_t now) {
    details = ProcessDetails{};
    // A pid of 0 or less opens nothing and is reported as ended. From here on, each way out must
    // close dir_fd.
    const int dir_fd = pid > 0 ? open(proc_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    std::string line;
    if (dir_fd < 0 || !read_pid_file(dir_fd, pid, "stat", line) ||
        !parse_details_stat(line, details)) {
        if (dir_fd >= 0) close(dir_fd);
        details = ProcessDetails{};
        message = "process " + std::to_string(pid) + " has ended";
        return false;
    }
    long boot_time = 0;
    if (!read_boot_time(proc_root, boot_time)) {
        close(dir_fd);
        message = "graytop: cannot read boot time from /proc/stat";
        return false;
    }
    details.pid = pid;
    fill_times(details, boot_time, clock_tick_rate(), now);
    std::string status;  // its Uid line names the owner too
    // The result is not checked: an empty status text leaves the resident size as stat gave it.
    read_pid_file(dir_fd, pid, "status", status);
    fill_resident(status, details);
    fill_names(dir_fd, pid, status, details);
    details.unit = read_unit_at(dir_fd, pid);
    close(dir_fd);
    // Works from proc_root by path, so the descriptor can be closed before it.
    fill_family(proc_root, details);
    return true;
}
