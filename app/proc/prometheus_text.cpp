/*
 * Turns a process snapshot into Prometheus gauges in two steps. prometheus_snapshot copies the
 * times, the counts and the oldest rows into a PrometheusSnapshot that owns its strings, and
 * prometheus_text then writes the families from that struct alone. Command and user names pass
 * through prometheus_name_label on the way out, so odd bytes in them cannot break a line of the
 * format.
 */
#include "app/proc/prometheus_text.h"

#include <algorithm>
#include <charconv>

#include "app/proc/users.h"
#include "base/terminal_text.h"

// ---- The exposition text ------------------------------------------------------

namespace {

// An unsigned number in decimal: to_chars never looks at the locale.
template <typename Number>
void append_number(std::string& out, Number value) {
    // The longest 64-bit value takes 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Writes name and help unescaped, so both must be literals without a newline or backslash. Call it
// once per family, before the first sample.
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
    // older_than[i] belongs to prometheus_ages[i]. The counts overlap: a process two days old is
    // in both the 3600 and the 86400 sample.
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
        // The pid keeps two processes with the same command and user apart as series.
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
    // Escaping comes last: a cut made afterwards could split a backslash from the character it
    // escapes.
    return prometheus_escaped(quoted_text(name));
}

std::string prometheus_seconds(long boot_time, uint64_t ticks, long rate) {
    // Unsigned, as the table computes start times: garbage ticks wrap.
    const uint64_t per_second = rate > 0 ? static_cast<uint64_t>(rate) : 1;
    std::string out;
    append_number(out, static_cast<uint64_t>(boot_time) + ticks / per_second);
    // The remainder is below per_second, so nanos stays below 1000000000 and never carries into
    // the whole seconds. At rate 100, 12305 ticks give 123 seconds and 50000000 nanoseconds,
    // written as ".05".
    const uint64_t nanos = ticks % per_second * 1000000000u / per_second;
    if (nanos == 0) return out;
    char fraction[10];
    uint64_t rest = nanos;
    // Filling from the right keeps the leading zeros: 50000000 becomes "050000000".
    for (int i = 8; i >= 0; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
    // nanos is not zero here, so the trimming meets a nonzero digit before length reaches 0.
    size_t length = 9;
    while (fraction[length - 1] == '0') --length;
    out += '.';
    out.append(fraction, length);
    return out;
}

std::string prometheus_text(const PrometheusSnapshot& snapshot) {
    std::string out;
    // Only an estimate to save reallocations; longer names still fit.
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

// ---- From a snapshot ------------------------------------------------

namespace {

// The n oldest rows, oldest first, whatever order the snapshot's rows stand in.
std::vector<const ProcessInfo*> oldest_rows(const ProcessSnapshot& snapshot, long n) {
    const std::vector<ProcessInfo>& table = snapshot.rows;
    // The sign is tested before the cast, as a negative n would turn into a huge count.
    const size_t shown = n < 0 ? 0 : std::min(static_cast<size_t>(n), table.size());
    const bool sorted = is_oldest_first(snapshot.order);
    // In sorted order the first rows are the answer; otherwise every row is a candidate. The
    // pointers hold only while snapshot.rows is unchanged.
    std::vector<const ProcessInfo*> rows(sorted ? shown : table.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = &table[i];
    if (!sorted)
        std::partial_sort(
            rows.begin(), rows.begin() + static_cast<long>(shown), rows.end(),
            [](const ProcessInfo* a, const ProcessInfo* b) { return older_first(*a, *b); });
    rows.resize(shown);
    return rows;
}

}  // namespace

PrometheusSnapshot prometheus_snapshot(const ProcessSnapshot& snapshot, long n) {
    PrometheusSnapshot metrics;
    metrics.taken = snapshot.times.taken;
    metrics.boot_time = snapshot.times.boot_time;
    metrics.tick_rate = snapshot.times.tick_rate;
    metrics.processes = snapshot.counts.processes;
    metrics.matching = snapshot.counts.matching;
    // Must get the last snapshot taken: for unread rows the count consults what that one
    // remembered, and may read their processes now. The rows themselves stay marked unread.
    count_rows_at_least(snapshot, prometheus_ages, metrics.older_than);
    const std::vector<const ProcessInfo*> oldest = oldest_rows(snapshot, n);
    metrics.rows.reserve(oldest.size());
    for (const ProcessInfo* oldest_row : oldest) {
        const ProcessInfo& info = *oldest_row;
        // So fewer than n rows can come out, and a process counted in older_than may have no start
        // time series.
        if (info.unread) continue;  // no start time to give
        PrometheusRow& row = metrics.rows.emplace_back();
        row.pid = info.pid;
        row.command = info.command;
        // uid means nothing without has_owner; the user label is then written empty.
        if (info.has_owner) row.user = user_name(info.uid);
        row.start_ticks = info.start_ticks;
    }
    return metrics;
}
