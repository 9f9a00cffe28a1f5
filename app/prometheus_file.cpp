#include "app/prometheus_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/proc/process_table.h"
#include "base/files.h"
#include "base/terminal_text.h"

// ---- The exposition text ------------------------------------------------------

namespace {

// An unsigned number in decimal: to_chars never looks at the locale.
template <typename Number>
void append_number(std::string& out, Number value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_family(std::string& out, const char* name, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " gauge\n";
}

template <typename Number>
void append_plain_sample(std::string& out, const char* name, Number value) {
    out += name;
    out += ' ';
    append_number(out, value);
    out += '\n';
}

void append_age_counts(std::string& out, const PrometheusSnapshot& snapshot) {
    constexpr const char* name = "graytop_processes_older_than";
    append_family(out, name, "Matching processes at least age_seconds old.");
    for (size_t i = 0; i < prometheus_ages.size(); ++i) {
        out += name;
        out += "{age_seconds=\"";
        append_number(out, prometheus_ages[i]);
        out += "\"} ";
        append_number(out, snapshot.older_than[i]);
        out += '\n';
    }
}

void append_start_times(std::string& out, const PrometheusSnapshot& snapshot) {
    constexpr const char* name = "graytop_process_start_time_seconds";
    append_family(out, name, "When each process of the table started, in Unix seconds.");
    for (const PrometheusRow& row : snapshot.rows) {
        out += name;
        out += "{pid=\"";
        append_number(out, row.pid);
        out += "\",command=\"";
        out += prometheus_name_label(row.command);
        out += "\",user=\"";
        out += prometheus_name_label(row.user);
        out += "\"} ";
        out += prometheus_seconds(snapshot.boot_time, row.start_ticks, snapshot.tick_rate);
        out += '\n';
    }
}

}  // namespace

std::string prometheus_escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string prometheus_name_label(std::string_view name) {
    return prometheus_escaped(quoted_text(name));
}

std::string prometheus_seconds(long boot_time, uint64_t ticks, long rate) {
    // Unsigned, as the table computes start times: garbage ticks wrap.
    const uint64_t per_second = rate > 0 ? static_cast<uint64_t>(rate) : 1;
    std::string out;
    append_number(out, static_cast<uint64_t>(boot_time) + ticks / per_second);
    const uint64_t nanos = ticks % per_second * 1000000000u / per_second;
    if (nanos == 0) return out;
    char fraction[10];
    uint64_t rest = nanos;
    for (int i = 8; i >= 0; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
    size_t length = 9;
    while (fraction[length - 1] == '0') --length;
    out += '.';
    out.append(fraction, length);
    return out;
}

std::string prometheus_text(const PrometheusSnapshot& snapshot) {
    std::string out;
    out.reserve(1024 + 160 * snapshot.rows.size());
    append_family(out, "graytop_snapshot_timestamp_seconds",
                  "When graytop took the snapshot, in Unix seconds.");
    append_plain_sample(out, "graytop_snapshot_timestamp_seconds",
                        static_cast<int64_t>(snapshot.taken));
    append_family(out, "graytop_processes", "Processes the snapshot counted.");
    append_plain_sample(out, "graytop_processes", snapshot.processes);
    append_family(out, "graytop_processes_matching",
                  "Processes passing --filter, --user and --older-than.");
    append_plain_sample(out, "graytop_processes_matching", snapshot.matching);
    append_age_counts(out, snapshot);
    append_family(out, "graytop_boot_time_seconds", "When the machine booted, in Unix seconds.");
    append_plain_sample(out, "graytop_boot_time_seconds", snapshot.boot_time);
    append_start_times(out, snapshot);
    return out;
}

// ---- From the last live snapshot ------------------------------------------------

PrometheusSnapshot prometheus_snapshot(long n) {
    PrometheusSnapshot snapshot;
    const SnapshotTimes times = last_snapshot_times();
    snapshot.taken = times.taken;
    snapshot.boot_time = times.boot_time;
    snapshot.tick_rate = times.tick_rate;
    const SnapshotCounts& counts = snapshot_counts();
    snapshot.processes = counts.processes;
    snapshot.matching = counts.matching;
    count_rows_at_least(prometheus_ages, snapshot.older_than);
    const std::vector<ProcessInfo>& table = process_table();
    const size_t shown = n < 0 ? 0 : std::min(static_cast<size_t>(n), table.size());
    snapshot.rows.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        const ProcessInfo& info = table[i];
        if (info.unread) continue;  // no start time to give
        PrometheusRow& row = snapshot.rows.emplace_back();
        row.pid = info.pid;
        row.command = info.command;
        if (info.has_owner) row.user = user_name(info.uid);
        row.start_ticks = info.start_ticks;
    }
    return snapshot;
}

// ---- The file -----------------------------------------------------------------

namespace {

// Opens the file on its way to path by the screenshot's rules: a symbolic
// link only of this user or root, and never a FIFO or a socket, which could
// hold the run up (EINVAL). False with the reason.
bool open_for_replacing(const std::string& path, ReplacementFile& out, std::string& reason) {
    switch (open_replacement(path, out)) {
        case ReplacementOpen::opened: return true;
        case ReplacementOpen::foreign_link: reason = foreign_link_reason; return false;
        case ReplacementOpen::fifo_or_socket: reason = std::strerror(EINVAL); return false;
        case ReplacementOpen::failed: break;
    }
    reason = std::strerror(errno);
    return false;
}

// Every byte of text into fd, or false with errno set.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Whether a file can be put at path: a temporary one made and removed, as a
// write would. False with the reason.
bool can_replace(const std::string& path, std::string& reason) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    ReplacementFile probe;
    if (!open_for_replacing(path, probe, reason)) return false;
    finish_replacement(probe, false);
    close(probe.fd);
    return true;
}

}  // namespace

PrometheusFile& prometheus_file() {
    static PrometheusFile instance;
    return instance;
}

bool open_prometheus_file(PrometheusFile& file, const std::string& path, std::string& reason) {
    file = PrometheusFile{};
    const ParentDirs dirs = make_parent_dirs(path);
    bool placeable = dirs.failure == 0;
    if (!placeable) reason = std::strerror(dirs.failure);
    if (placeable) placeable = can_replace(path, reason);
    if (!placeable) {
        remove_created_dirs(dirs);
        return false;
    }
    file.path = path;
    return true;
}

bool replace_prometheus_file(const std::string& path, std::string_view text,
                             std::string& reason) {
    ReplacementFile out;
    if (!open_for_replacing(path, out, reason)) return false;
    int failure = write_all(out.fd, text) ? 0 : errno;
    // No fsync: the next snapshot writes the file again within seconds, and
    // on a disk the flush took a third of the write's cost.
    if (!finish_replacement(out, failure == 0, false) && failure == 0) failure = errno;
    close(out.fd);
    if (failure == 0) return true;
    reason = std::strerror(failure);
    return false;
}

void write_prometheus_snapshot(PrometheusFile& file, long n) {
    if (file.path.empty()) return;
    std::string reason;
    if (replace_prometheus_file(file.path, prometheus_text(prometheus_snapshot(n)), reason) ||
        file.warned)
        return;
    file.warned = true;
    std::fprintf(
        stderr,
        "warning: cannot write prometheus file %s: %s; the last file stays until it can\n",
        quoted_text(file.path).c_str(), reason.c_str());
    std::fflush(stderr);
}
