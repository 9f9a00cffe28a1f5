#include "app/proc/process_details.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/proc/process_table.h"

namespace {

// The whole of a small /proc file; false when it cannot be opened.
bool read_small_file(const std::string& path, std::string& out, size_t limit = 1 << 20) {
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    for (ssize_t got; out.size() < limit && (got = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    close(fd);
    if (out.size() > limit) out.resize(limit);
    return true;
}

std::string pid_path(const char* proc_root, int32_t pid, const char* name) {
    std::string path = std::string(proc_root) + "/" + std::to_string(pid);
    if (name[0] != '\0') path += std::string("/") + name;
    return path;
}

// The fields after the command of a stat line: [0] is field 3 (state).
bool stat_fields(const std::string& line, std::string& command,
                 std::vector<std::string_view>& fields) {
    const size_t open_paren = line.find('(');
    const size_t close_paren = line.rfind(')');
    if (open_paren == std::string::npos || close_paren == std::string::npos ||
        close_paren < open_paren)
        return false;
    command = line.substr(open_paren + 1, close_paren - open_paren - 1);
    fields.clear();
    std::string_view rest(line);
    rest.remove_prefix(close_paren + 1);
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const size_t end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return true;
}

// Field n (numbered as in proc(5), 3 and up): an optional sign, then the
// decimal digits up to the first other byte. The magnitude saturates;
// 0 when the field is missing.
uint64_t field_magnitude(const std::vector<std::string_view>& fields, size_t n, bool& negative) {
    negative = false;
    if (n < 3 || n - 3 >= fields.size()) return 0;
    std::string_view text = fields[n - 3];
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// The kernel writes these unsigned; a negative text reads as 0.
uint64_t field_unsigned(const std::vector<std::string_view>& fields, size_t n) {
    bool negative = false;
    const uint64_t value = field_magnitude(fields, n, negative);
    return negative ? 0 : value;
}

int32_t field_int32(const std::vector<std::string_view>& fields, size_t n) {
    bool negative = false;
    const uint64_t value = field_magnitude(fields, n, negative);
    if (negative) return value >= uint64_t{1} << 31 ? INT32_MIN : -static_cast<int32_t>(value);
    return value > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

bool read_boot_time(const char* proc_root, long& boot_time) {
    std::string text;
    if (!read_small_file(std::string(proc_root) + "/stat", text)) return false;
    const size_t at = text.find("\nbtime ");
    if (at == std::string::npos) return false;
    boot_time = std::strtol(text.c_str() + at + 7, nullptr, 10);
    return boot_time > 0;
}

std::string link_target(const std::string& path) {
    char buffer[4096];
    const ssize_t got = readlink(path.c_str(), buffer, sizeof buffer);
    if (got < 0) return not_readable_text;
    return std::string(buffer, static_cast<size_t>(got));
}

std::string user_name_of(uid_t uid) {
    char buffer[4096];
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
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
    const uint64_t centis = ticks / per_second * 100 + ticks % per_second * 100 / per_second;
    const uint64_t seconds = centis / 100;
    char text[64];
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu.%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60),
                      static_cast<unsigned long long>(centis % 100));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

std::string format_memory(uint64_t bytes) {
    char text[64];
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
    std::string command;
    std::vector<std::string_view> fields;
    const std::string text(line);
    // Up to field 24 (rss) must be there.
    if (!stat_fields(text, command, fields) || fields.size() < 24 - 2) return false;
    details.command = command;
    details.state = fields[0].empty() ? '?' : fields[0][0];
    details.state_text =
        std::string(1, details.state) + " (" + process_state_name(details.state) + ")";
    details.parent_pid = field_int32(fields, 4);
    details.kernel_thread = (field_unsigned(fields, 9) & kernel_thread_flag) != 0;
    const uint64_t user = field_unsigned(fields, 14);
    const uint64_t system = field_unsigned(fields, 15);
    details.cpu_ticks = user > UINT64_MAX - system ? UINT64_MAX : user + system;
    details.nice = field_int32(fields, 19);
    details.threads = field_int32(fields, 20);
    details.start_ticks = field_unsigned(fields, 22);
    const uint64_t pages = field_unsigned(fields, 24);
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    details.resident_bytes = pages > UINT64_MAX / page ? UINT64_MAX : pages * page;
    return true;
}

bool read_process_details(int32_t pid, ProcessDetails& details, std::string& message,
                          const char* proc_root, time_t now) {
    details = ProcessDetails{};
    std::string line;
    if (pid <= 0 || !read_small_file(pid_path(proc_root, pid, "stat"), line) ||
        !parse_details_stat(line, details)) {
        details = ProcessDetails{};
        message = "process " + std::to_string(pid) + " has ended";
        return false;
    }
    long boot_time = 0;
    if (!read_boot_time(proc_root, boot_time)) {
        message = "graytop: cannot read boot time from /proc/stat";
        return false;
    }
    const long rate = sysconf(_SC_CLK_TCK) > 0 ? sysconf(_SC_CLK_TCK) : 100;

    details.pid = pid;
    details.cpu_text = format_cpu_time(details.cpu_ticks, rate);
    // A start past what time_t holds (a garbage tick count) stops at its end.
    const uint64_t since_boot = details.start_ticks / static_cast<uint64_t>(rate);
    const auto room = static_cast<uint64_t>(std::numeric_limits<time_t>::max() - boot_time);
    details.start_time = since_boot > room
                             ? std::numeric_limits<time_t>::max()
                             : static_cast<time_t>(boot_time + static_cast<time_t>(since_boot));
    // stat's rss leaves out what the per-CPU counters still hold (on a
    // busy process, pages by the hundred); status's VmRSS sums them.
    std::string status;  // its Uid line names the owner below
    if (read_small_file(pid_path(proc_root, pid, "status"), status)) {
        const size_t at = status.find("\nVmRSS:");
        if (at != std::string::npos)
            details.resident_bytes =
                static_cast<uint64_t>(std::strtoull(status.c_str() + at + 7, nullptr, 10)) * 1024;
    }
    details.resident_text = format_memory(details.resident_bytes);

    char started[32] = "";
    tm local{};
    if (localtime_r(&details.start_time, &local) != nullptr)
        std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
    details.started = started;
    char age[32];
    format_age_text(now > details.start_time ? static_cast<long>(now - details.start_time) : 0,
                    age);
    details.age_text = age;

    std::string parent_line;
    std::vector<std::string_view> parent_fields;
    if (details.parent_pid > 0 &&
        read_small_file(pid_path(proc_root, details.parent_pid, "stat"), parent_line))
        stat_fields(parent_line, details.parent_name, parent_fields);

    struct stat st {};
    if (stat(pid_path(proc_root, pid, "").c_str(), &st) == 0) details.uid = st.st_uid;
    uint32_t effective = 0;
    if (owner_needs_status(details.uid, details.kernel_thread) &&
        parse_status_effective_uid(status, effective))
        details.uid = effective;
    details.user_name = user_name_of(details.uid);

    std::string cmdline;
    if (read_small_file(pid_path(proc_root, pid, "cmdline"), cmdline)) {
        while (!cmdline.empty() && cmdline.back() == '\0') cmdline.pop_back();
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
    }
    details.command_line = cmdline.empty() ? "[" + details.command + "]" : cmdline;
    details.executable = link_target(pid_path(proc_root, pid, "exe"));
    details.working_dir = link_target(pid_path(proc_root, pid, "cwd"));
    return true;
}
