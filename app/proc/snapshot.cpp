#include "app/proc/snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "app/proc/proc_read.h"
#include "app/proc/process_cpu.h"
#include "app/proc/snapshot_reads.h"

namespace {

constexpr const char* no_boot_time_message = "graytop: cannot read boot time from /proc/stat";
constexpr const char* no_proc_dir_message = "graytop: cannot open /proc";
constexpr const char* no_processes_message = "graytop: no processes found in /proc";

// ---- What the model remembers between snapshots --------------------------------

struct SnapshotMemory {
    bool valid = false;
    std::string proc_root;
    // Every process not known yet started at this tick or later.
    uint64_t unknown_bound = 0;
    std::vector<Seen> seen;  // ascending pid
    // What the last snapshot measured against, for filtering it again.
    SnapshotTimes times{};
    bool hide_kernel_threads = false;
    // The CPU ticks of each process as last read, by ascending pid: one
    // sample a listed process at most.
    std::vector<CpuSample> cpu;
};

// Only the GUI thread takes snapshots.
SnapshotMemory& snapshot_memory() {
    static SnapshotMemory memory;
    return memory;
}

// What a filter needs read of every process.
unsigned filter_reads(const ProcessFilter* filter) {
    if (!filter) return 0;
    return (filter_needs_owner(*filter) ? wants_owner : 0u) |
           (filter_needs_command_line(*filter) ? wants_command_line : 0u);
}

// What a sort by order compares besides the stat line.
unsigned sort_reads(SortOrder order) {
    switch (order.key) {
        case ColumnId::user: return wants_owner;
        case ColumnId::args: return wants_command_line;
        case ColumnId::unit: return wants_unit;
        default: return 0;
    }
}

// KiB a page of resident memory holds.
uint64_t page_kib() {
    static const uint64_t kib = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return static_cast<uint64_t>(size > 0 ? size : 4096) / 1024;
    }();
    return kib;
}

// %CPU of every entry read now, against the last reading of its process;
// the table then holds the newest reading of each listed process.
void update_cpu_shares(std::vector<Seen>& entries, long tick_rate) {
    std::vector<CpuSample>& history = snapshot_memory().cpu;
    const int64_t now = boot_clock_ns();
    std::vector<CpuSample> next;
    next.reserve(entries.size());
    size_t j = 0;
    for (Seen& e : entries) {
        if (e.dropped || !e.known) continue;
        while (j < history.size() && history[j].pid < e.pid) ++j;
        const bool same =
            j < history.size() && history[j].pid == e.pid && history[j].start_ticks == e.ticks;
        if (!e.fresh) {
            if (same) next.push_back(history[j]);
            continue;
        }
        e.cpu_percent =
            same ? cpu_share(e.cpu_ticks, history[j].cpu_ticks, now - history[j].at_ns, tick_rate)
                 : cpu_share_since_start(e.cpu_ticks, e.ticks, now, tick_rate);
        next.push_back({e.pid, e.ticks, e.cpu_ticks, now});
    }
    history = std::move(next);
}

// ---- The rows ---------------------------------------------------------------------------

// Start times of processes cluster on a few seconds (boot, a burst of forks),
// and /proc lists them roughly in start order, so one snapshot remembers the
// texts of the seconds it has already converted. The result is exactly that
// of format_started_text for every second; nothing is assumed about the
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
    format_started_text(when, out);
    const size_t length = std::strlen(out);
    if (length < sizeof cache.text[slot]) {
        cache.used[slot] = true;
        cache.key[slot] = when;
        std::memcpy(cache.text[slot], out, length + 1);
    }
}

FilterSubject filter_subject(const Seen& e, long age) {
    return {age, e.command, e.has_command_line, e.command_line, e.has_owner, e.uid};
}

// The row of a known entry.
void fill_row(ProcessInfo& info, const Seen& e, long age, const SnapshotTimes& times,
              StartedTextCache& cache) {
    info.pid = e.pid;
    const size_t length = std::min(e.command.size(), sizeof info.command - 1);
    std::memcpy(info.command, e.command.data(), length);
    info.command[length] = '\0';
    info.start_time = start_time_of(e.ticks, times);
    info.age = age;
    format_started(info.start_time, info.started, cache);
    format_age_text(info.age, info.age_text);
    info.start_ticks = e.ticks;
    info.kernel_thread = e.kernel_thread;
    info.unread = false;
    info.uid = e.uid;
    info.has_owner = e.has_owner;
    info.state = e.state;
    info.cpu_seconds = e.cpu_ticks / static_cast<uint64_t>(times.tick_rate);
    info.cpu_percent = e.cpu_percent;
    info.rss_kib = e.resident * page_kib();
}

// The table from the entries: every row that can be shown (and that the
// filter keeps), oldest first, and after them, without a filter, the
// never-seen processes that were not read (with one they are known not to
// match: see read_needed_entries). The entries of left_out (0: none) are
// neither rows nor counted. Returns the number of rows there are without
// the filter.
size_t fill_table(const std::vector<Seen>& entries, bool hide_kernel_threads,
                  const SnapshotTimes& times, const ProcessFilter* filter, int32_t left_out,
                  std::vector<ProcessInfo>& table) {
    table.clear();
    table.reserve(entries.size());
    StartedTextCache cache;
    size_t unread = 0;
    size_t visible = 0;
    const bool filtering = filter && filter_active(*filter);
    for (const Seen& e : entries) {
        if (e.dropped || e.pid == left_out) continue;
        if (e.known && hide_kernel_threads && e.kernel_thread) continue;
        ++visible;
        if (!e.known) {
            ++unread;
            continue;
        }
        const long age = age_of(e.ticks, times);
        if (filtering && !filter_keeps(*filter, filter_subject(e, age))) continue;
        fill_row(table.emplace_back(), e, age, times, cache);
    }
    sort_oldest_first(table);
    if (unread == 0 || filtering) return visible;
    for (const Seen& e : entries) {
        if (e.dropped || e.known || e.pid == left_out) continue;
        ProcessInfo& info = table.emplace_back();
        info = ProcessInfo{};
        info.pid = e.pid;
        info.unread = true;
    }
    return visible;
}

// ---- A snapshot's steps -------------------------------------------------------------------

// What a snapshot starts from: what the last one of the same root left.
struct SnapshotStart {
    bool same_root = false;
    unsigned what = 0;  // what the filter needs read of every process
    bool incremental = false;
    uint64_t unknown_bound = 0;
    std::vector<Seen> old;
};

// Takes the memory over (it is valid again only once the snapshot is whole)
// and empties the record.
SnapshotStart start_snapshot(const SnapshotRequest& request, ProcessSnapshot& snapshot) {
    SnapshotMemory& memory = snapshot_memory();
    SnapshotStart start;
    start.same_root = memory.valid && memory.proc_root == request.proc_root;
    // A filter needs every name: it reads everything.
    start.what = filter_reads(request.filter) | sort_reads(request.order);
    start.incremental = request.incremental && start.same_root && start.what == 0 &&
                        is_oldest_first(request.order);
    if (!start.same_root) memory.cpu.clear();
    start.unknown_bound = memory.unknown_bound;
    start.old = std::move(memory.seen);
    memory.valid = false;
    memory.seen.clear();
    snapshot.rows.clear();
    snapshot.counts = SnapshotCounts{};
    snapshot.times = SnapshotTimes{};
    return start;
}

bool read_times(const char* proc_root, SnapshotTimes& times, std::string& message) {
    if (!read_boot_time(proc_root, times.boot_time)) {
        message = no_boot_time_message;
        return false;
    }
    times.tick_rate = clock_tick_rate();
    times.taken = time(nullptr);
    return true;
}

// Lists dir and reads of its entries what the request needs, by ascending pid.
std::vector<Seen> read_entries(DIR* dir, const SnapshotRequest& request, SnapshotStart& start,
                               const SnapshotTimes& times) {
    const int dir_fd = dirfd(dir);
    std::vector<Seen> entries;
    // A full read with the last snapshot's pids at hand splits the listing
    // too: each thread lists and reads a range of them.
    const bool split = !start.incremental && request.threads != 1 && start.same_root &&
                       !start.old.empty() &&
                       read_split(dir_fd, start.old, request.threads, start.what, entries);
    if (!split) {
        std::vector<ListedPid> listed;
        listed.reserve(start.old.size() + 64);
        list_pids(dir, listed);
        entries = join_listing(listed, start.old);
        if (start.incremental)
            read_needed_entries(dir_fd, entries, request, times, start.unknown_bound);
        else
            read_every_entry(dir_fd, entries, request.threads, start.what);
    }
    start.old.clear();
    return entries;
}

// Keeps the entries for the next snapshot, with the tick every process not
// known yet started at or after: the youngest known one's, or the listing's.
void remember(std::vector<Seen>& entries, const SnapshotRequest& request,
              const SnapshotStart& start, const SnapshotTimes& times, uint64_t listing_tick) {
    uint64_t youngest = 0;
    bool unknown_left = false;
    for (const Seen& e : entries) {
        if (e.dropped) continue;
        if (e.known) youngest = std::max(youngest, e.ticks);
        unknown_left |= !e.known;
    }
    uint64_t bound = std::min(youngest, listing_tick > 0 ? listing_tick - 1 : 0);
    if (unknown_left && start.incremental) bound = std::min(bound, start.unknown_bound);
    std::erase_if(entries, [](const Seen& e) { return e.dropped; });
    SnapshotMemory& memory = snapshot_memory();
    memory.seen = std::move(entries);
    memory.unknown_bound = bound;
    memory.proc_root = request.proc_root;
    memory.times = times;
    memory.hide_kernel_threads = request.hide_kernel_threads;
    memory.valid = true;
}

// What the last snapshot did not need and the filter looks at, read now,
// once, with the processes it left unread. Ages stay those of the snapshot.
void read_for_filter(int dir_fd, SnapshotMemory& memory, const ProcessFilter& filter) {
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
}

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
        ages.push_back(age_of(e->ticks, memory.times));
    }
    if (dir_fd >= 0) close(dir_fd);
    return ages;
}

// The rows in the request's order, with the details and the columns' texts
// of the ones shown.
void order_rows(int dir_fd, std::vector<Seen>& entries, std::vector<ProcessInfo>& rows,
                const SnapshotRequest& request) {
    if (!is_oldest_first(request.order)) {
        // The oldest rows keep their owners: the metrics file names them.
        read_shown_details(dir_fd, entries, rows, request.detail_rows,
                           request.detail_command_lines);
        copy_sort_texts(entries, rows, request.order.key);
        sort_rows(rows, request.order);
    }
    read_shown_details(dir_fd, entries, rows, request.detail_rows, request.detail_command_lines);
    read_shown_texts(dir_fd, entries, rows, request.rows_shown, request.shown_reads);
}

}  // namespace

// ---- Taking one ------------------------------------------------------------------------

unsigned reads_for_columns(const ColumnChoice& choice) {
    return (choice_shows(choice, ColumnId::user) ? wants_owner : 0u) |
           (choice_shows(choice, ColumnId::args) ? wants_command_line : 0u) |
           (choice_shows(choice, ColumnId::unit) ? wants_unit : 0u);
}

int full_read_threads(size_t processes, unsigned cores) {
    return static_cast<int>(std::max<size_t>(1, std::min<size_t>(cores, processes / 2000)));
}

int full_read_threads(size_t processes) {
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return full_read_threads(processes, cores);
}

bool take_snapshot(const SnapshotRequest& request, ProcessSnapshot& snapshot,
                   std::string& message) {
    SnapshotStart start = start_snapshot(request, snapshot);
    SnapshotTimes times;
    if (!read_times(request.proc_root, times, message)) return false;
    // Processes that the next listing shows for the first time started after
    // this one began (a tick earlier for the rounding).
    const uint64_t listing_tick = boot_clock_ticks(times.tick_rate);
    DIR* dir = opendir(request.proc_root);
    if (!dir) {
        message = no_proc_dir_message;
        return false;
    }
    std::vector<Seen> entries = read_entries(dir, request, start, times);
    if (request.cpu_share) update_cpu_shares(entries, times.tick_rate);
    const size_t processes = fill_table(entries, request.hide_kernel_threads, times,
                                        request.filter, request.leave_out_pid, snapshot.rows);
    if (processes == 0) {
        closedir(dir);
        snapshot.rows.clear();
        message = no_processes_message;
        return false;
    }
    order_rows(dirfd(dir), entries, snapshot.rows, request);
    closedir(dir);
    snapshot.order = request.order;
    const bool filtered = request.filter && filter_active(*request.filter);
    snapshot.counts = SnapshotCounts{processes, snapshot.rows.size(), filtered};
    snapshot.times = times;
    remember(entries, request, start, times, listing_tick);
    return true;
}

bool collect_processes(ProcessSnapshot& snapshot, std::string& message, const char* proc_root,
                       bool hide_kernel_threads) {
    SnapshotRequest request;
    request.proc_root = proc_root;
    request.hide_kernel_threads = hide_kernel_threads;
    return take_snapshot(request, snapshot, message);
}

bool refilter_last_snapshot(const ProcessFilter& filter, ProcessSnapshot& snapshot,
                            long detail_rows, int32_t leave_out_pid) {
    SnapshotRequest shown;
    shown.detail_rows = detail_rows;
    shown.leave_out_pid = leave_out_pid;
    return refilter_last_snapshot(filter, snapshot, shown);
}

bool refilter_last_snapshot(const ProcessFilter& filter, ProcessSnapshot& snapshot,
                            const SnapshotRequest& shown) {
    SnapshotMemory& memory = snapshot_memory();
    if (!memory.valid) return false;
    const int dir_fd = open(memory.proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    read_for_filter(dir_fd, memory, filter);
    const size_t processes = fill_table(memory.seen, memory.hide_kernel_threads, memory.times,
                                        &filter, shown.leave_out_pid, snapshot.rows);
    order_rows(dir_fd, memory.seen, snapshot.rows, shown);
    close(dir_fd);
    std::erase_if(memory.seen, [](const Seen& e) { return e.dropped; });
    snapshot.order = shown.order;
    snapshot.counts = SnapshotCounts{processes, snapshot.rows.size(), filter_active(filter)};
    snapshot.times = memory.times;
    return true;
}

// ---- What the last snapshot learnt ----------------------------------------------------------

void count_rows_at_least(const ProcessSnapshot& snapshot, std::span<const long> ages,
                         std::span<size_t> counts) {
    const std::vector<ProcessInfo>& table = snapshot.rows;
    if (!is_oldest_first(snapshot.order)) {
        for (size_t i = 0; i < ages.size() && i < counts.size(); ++i)
            counts[i] = static_cast<size_t>(std::count_if(
                table.begin(), table.end(), [age = ages[i]](const ProcessInfo& row) {
                    return !row.unread && row.age >= age;
                }));
        return;
    }
    // fill_table puts the rows it read first, oldest first, and the unread after them.
    const auto read_end = std::partition_point(
        table.begin(), table.end(), [](const ProcessInfo& row) { return !row.unread; });
    const SnapshotMemory& memory = snapshot_memory();
    // Every unread process started at the bound or later, so none is older than this.
    const long unread_most =
        read_end != table.end() && memory.valid ? age_of(memory.unknown_bound, memory.times) : -1;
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

std::string process_command_line(const ProcessInfo& row) {
    SnapshotMemory& memory = snapshot_memory();
    const Seen* e = row.unread ? nullptr : entry_of(memory.seen, row);
    return e && e->has_command_line ? e->command_line : std::string();
}
