#include "app/proc/snapshot_reads.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "app/proc/process_unit.h"

namespace {

void read_entry_command_line(int dir_fd, Seen& entry) {
    // A kernel thread's command line is always empty: nothing to open.
    if (entry.kernel_thread)
        command_in_brackets(entry.command, entry.command_line);
    else
        read_command_line(dir_fd, entry.pid, entry.command, entry.command_line);
    entry.has_command_line = true;
}

void read_entry_unit(int dir_fd, Seen& entry) {
    entry.unit = read_unit_at(dir_fd, entry.pid);
    entry.has_unit = true;
}

}  // namespace

// ---- One entry --------------------------------------------------------------------

// Reads the stat of one entry into it, and what else asks for; a failure
// drops it.
void read_entry(int dir_fd, Seen& entry, unsigned what) {
    char path[32];
    pid_path(entry.pid, "stat", path);
    ParsedStat stat;
    uint32_t uid = 0;
    if (!read_stat(dir_fd, path, stat, (what & wants_owner) ? &uid : nullptr)) {
        entry.dropped = true;
        return;
    }
    entry.known = true;
    entry.kernel_thread = (stat.flags & kernel_thread_flag) != 0;
    if (what & wants_owner) {
        entry.uid = process_owner(dir_fd, entry.pid, uid, entry.kernel_thread);
        entry.has_owner = true;
    }
    entry.ticks = stat.start_ticks;
    entry.command.assign(stat.command);
    entry.fresh = true;
    entry.state = stat.state;
    entry.cpu_ticks = stat.cpu_ticks;
    entry.resident = stat.resident;
    if (what & wants_command_line) read_entry_command_line(dir_fd, entry);
    if (what & wants_unit) read_entry_unit(dir_fd, entry);
}

// The entry of a row, by pid and start time; nullptr when there is none.
Seen* entry_of(std::vector<Seen>& entries, const ProcessInfo& row) {
    auto it = std::lower_bound(entries.begin(), entries.end(), row.pid,
                               [](const Seen& e, int32_t pid) { return e.pid < pid; });
    for (; it != entries.end() && it->pid == row.pid; ++it)
        if (it->known && it->ticks == row.start_ticks) return &*it;
    return nullptr;
}

void read_shown_details(int dir_fd, std::vector<Seen>& entries, std::vector<ProcessInfo>& table,
                        long rows, bool command_lines) {
    const size_t count = std::min(table.size(), static_cast<size_t>(std::max(0L, rows)));
    for (size_t i = 0; i < count; ++i) {
        ProcessInfo& info = table[i];
        Seen* e = info.unread ? nullptr : entry_of(entries, info);
        if (!e) continue;
        if (!e->has_owner) e->has_owner = read_owner_at(dir_fd, e->pid, e->kernel_thread, e->uid);
        if (command_lines && !e->has_command_line) read_entry_command_line(dir_fd, *e);
        info.uid = e->uid;
        info.has_owner = e->has_owner;
    }
}

void read_shown_texts(int dir_fd, std::vector<Seen>& entries, std::vector<ProcessInfo>& table,
                      long rows, unsigned what) {
    if (what == 0) return;
    const size_t count = std::min(table.size(), static_cast<size_t>(std::max(0L, rows)));
    for (size_t i = 0; i < count; ++i) {
        ProcessInfo& info = table[i];
        Seen* e = info.unread ? nullptr : entry_of(entries, info);
        if (!e) continue;
        if ((what & wants_owner) && !e->has_owner)
            e->has_owner = read_owner_at(dir_fd, e->pid, e->kernel_thread, e->uid);
        if ((what & wants_command_line) && !e->has_command_line)
            read_entry_command_line(dir_fd, *e);
        if ((what & wants_unit) && !e->has_unit) read_entry_unit(dir_fd, *e);
        info.uid = e->uid;
        info.has_owner = e->has_owner;
        if (what & wants_command_line) info.args = e->command_line;
        if (what & wants_unit) info.unit = e->unit;
    }
}

void copy_sort_texts(std::vector<Seen>& entries, std::vector<ProcessInfo>& table, ColumnId key) {
    if (key != ColumnId::args && key != ColumnId::unit) return;
    for (ProcessInfo& info : table) {
        const Seen* e = info.unread ? nullptr : entry_of(entries, info);
        if (!e) continue;
        if (key == ColumnId::args && e->has_command_line) info.args = e->command_line;
        if (key == ColumnId::unit && e->has_unit) info.unit = e->unit;
    }
}

// ---- The listing and what was known -------------------------------------------------

// The listed pids with what was known of each; a pid listed twice (a
// directory "007" beside "7") pairs with as many remembered entries. A pid
// whose directory has another inode than before may be a new process on a
// recycled pid (or the cache forgot the directory): it is marked to be read.
std::vector<Seen> join_listing(const std::vector<ListedPid>& listed, std::vector<Seen>& old) {
    std::vector<Seen> entries;
    entries.reserve(listed.size());
    size_t j = 0;
    for (const ListedPid& l : listed) {
        while (j < old.size() && old[j].pid < l.pid) ++j;  // gone
        if (j < old.size() && old[j].pid == l.pid) {
            entries.push_back(std::move(old[j++]));
            Seen& e = entries.back();
            e.dropped = false;
            e.has_owner = e.has_command_line = e.has_unit = false;
            e.fresh = false;
            e.moved = e.inode != l.inode;
            e.inode = l.inode;
        } else {
            entries.push_back(listed_entry(l));
        }
    }
    return entries;
}

// ---- A full read on threads --------------------------------------------------------

namespace {

// Called first by a reader thread. Every open and close takes the lock of
// the descriptor table, which all threads of a process share: with a dozen
// readers each opening and closing a file per process, a quarter of their
// time went into waiting for it. A copy of the table of its own spares the
// reader that lock (and the reference counting of a shared table). The copy
// holds the descriptors open when it was made until the reader ends with
// the snapshot; should it fail, the reader shares the table as before.
void own_descriptor_table() { unshare(CLONE_FILES); }

}  // namespace

// Each thread reads its own contiguous part; none outlives the call.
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

namespace {

// Lists and reads the pids in [low, high) of the directory dir_fd, a batch
// of the listing at a time.
void list_and_read_range(int dir_fd, int32_t low, int32_t high, unsigned what,
                         std::vector<Seen>& out) {
    PidRangeListing listing;
    if (!open_pid_range(dir_fd, low, high, listing)) return;
    std::vector<ListedPid> batch;
    while (next_pid_batch(listing, batch))
        for (const ListedPid& l : batch)
            read_entry(dir_fd, out.emplace_back(listed_entry(l)), what);
    close_pid_range(listing);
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

}  // namespace

bool read_split(int dir_fd, const std::vector<Seen>& old, int threads, unsigned what,
                std::vector<Seen>& entries) {
    const size_t parts = threads > 0 ? static_cast<size_t>(threads)
                                     : static_cast<size_t>(full_read_threads(old.size()));
    std::vector<int32_t> last_pids(old.size());
    for (size_t i = 0; i < old.size(); ++i) last_pids[i] = old[i].pid;
    return read_split_by_pid(dir_fd, last_pids, parts, what, entries);
}

// ---- An incremental read -------------------------------------------------------------

namespace {

// A remembered entry by its age, for reading the oldest first.
struct AgeKey {
    long age;
    int32_t pid;
    uint32_t index;
};

// The known entries that can be rows, oldest first; moved ones are read
// again first. any_unknown says whether a never-seen one is among them. The
// process left out is none of them: it takes no row's place.
std::vector<AgeKey> known_by_age(int dir_fd, std::vector<Seen>& entries,
                                 const SnapshotRequest& request, const SnapshotTimes& times,
                                 bool& any_unknown) {
    const bool hide_kernel_threads = request.hide_kernel_threads;
    std::vector<AgeKey> keys;
    keys.reserve(entries.size());
    any_unknown = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        Seen& e = entries[i];
        if (e.pid == request.leave_out_pid) continue;
        if (e.known && e.moved) read_entry(dir_fd, e);
        if (e.dropped) continue;
        any_unknown |= !e.known;
        if (!e.known || (hide_kernel_threads && e.kernel_thread)) continue;
        keys.push_back({age_of(e.ticks, times), e.pid, static_cast<uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [](const AgeKey& a, const AgeKey& b) {
        return older_by_age_pid(a.age, a.pid, b.age, b.pid);
    });
    return keys;
}

}  // namespace

// An incremental snapshot's reads: the first rows_shown rows again, oldest
// first (a row whose start time changed is a new process on a recycled pid
// and the next candidate is drawn), then the never-seen processes when they
// could stand among those rows or must be counted. With an age filter the
// rows are the oldest ones down to the first younger than its age, and the
// never-seen processes count among the matches once they could be as old.
void read_needed_entries(int dir_fd, std::vector<Seen>& entries, const SnapshotRequest& request,
                         const SnapshotTimes& times, uint64_t unknown_bound) {
    bool any_unknown = false;
    const std::vector<AgeKey> keys = known_by_age(dir_fd, entries, request, times, any_unknown);
    // The summary names the first row, so at least one is read.
    const size_t wanted = static_cast<size_t>(std::max(1L, request.rows_shown));
    size_t verified = 0;
    const AgeKey* last = nullptr;
    const long min_age = request.filter ? request.filter->min_age : 0;
    for (const AgeKey& key : keys) {
        if (verified == wanted || key.age < min_age) break;  // younger ones are not shown
        Seen& e = entries[key.index];
        const uint64_t ticks = e.ticks;
        // The rows that will want their owner take it from the stat file
        // being read: the same owner as its folder, without a second lookup.
        read_entry(dir_fd, e, verified < static_cast<size_t>(request.detail_rows) ? wants_owner : 0u);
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
    const long oldest_unknown = age_of(unknown_bound, times);
    const bool rows_need_them = min_age > 0
                                    ? oldest_unknown >= min_age
                                    : verified < wanted || !last || oldest_unknown >= last->age;
    if (!rows_need_them && !request.hide_kernel_threads) return;  // hiding needs every flag
    for (Seen& e : entries)
        if (!e.known && !e.dropped) read_entry(dir_fd, e);
}
