/*
 * Builds a list of processes with their parents from /proc, answers questions of ancestry and
 * descent from it, and signals a whole tree. The links of read_family_links feed family_of, whose
 * members then go to family_question for the wording and to signal_family for the work. Parent
 * lookups use find_link, a binary search, so links must stand in ascending pid order.
 * signal_family makes three passes: hold and stop, send the signal, then continue. It leans on
 * hold_process and signal_held, which compare start ticks, so a pid that has passed to another
 * process is left alone.
 */
#include "app/proc/process_family.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "app/proc/proc_read.h"

namespace {

// The path is relative to dir_fd, so one open directory serves every read. On false link is
// untouched, and callers drop the process or end their walk there.
bool read_link(int dir_fd, int32_t pid, FamilyLink& link) {
    char path[32];
    pid_path(pid, "stat", path);
    ParsedStat stat;
    if (!read_stat(dir_fd, path, stat)) return false;
    link.pid = pid;
    link.parent_pid = stat.parent_pid;
    link.start_ticks = stat.start_ticks;
    link.kernel_thread = (stat.flags & kernel_thread_flag) != 0;
    link.command = stat.command;
    return true;
}

std::string named(int32_t pid, const std::string& command) {
    return std::to_string(pid) + " (" + command + ")";
}

// The members' names after the root's, the first family_named_most of them.
std::string descendant_names(const std::vector<SignalTarget>& members) {
    // members must hold at least the root, or size() - 1 would wrap around. With 11 members there
    // are 10 descendants: the first 8 are named, then " and 2 more" follows.
    std::string names;
    const size_t shown = std::min(members.size() - 1, family_named_most);
    for (size_t i = 1; i <= shown; ++i) names += (i > 1 ? ", " : "") + members[i].command;
    if (members.size() - 1 > shown)
        names += " and " + std::to_string(members.size() - 1 - shown) + " more";
    return names;
}

std::string family_verb(int signal) {
    if (signal == SIGTERM) return "End";
    if (signal == SIGKILL) return "Kill";
    return "Send " + signal_name(signal) + " to";
}

std::string count_text(size_t count) {
    return std::to_string(count) + (count == 1 ? " process" : " processes");
}

// A member held through its pidfd (-1 without one) from the stop on.
struct HeldMember {
    // Points into the caller's members vector, which must neither change nor go away while held
    // members are in use. signal_family also compares this address with the first element to
    // recognise the root.
    const SignalTarget* target;
    int pidfd;
};

// Step one: each member that is still the one seen is held and stopped.
std::vector<HeldMember> hold_and_stop(const std::vector<SignalTarget>& members,
                                      const char* proc_root, FamilyOutcome& outcome) {
    std::vector<HeldMember> held;
    std::string message;
    for (const SignalTarget& member : members) {
        int pidfd = -1;
        SignalOutcome got = hold_process(member, pidfd, message, proc_root);
        if (got == SignalOutcome::sent)
            got = signal_held(member, pidfd, SIGSTOP, message, proc_root);
        // From here the descriptor belongs to the held list, and signal_family closes it after its
        // last pass.
        if (got == SignalOutcome::sent) {
            held.push_back({&member, pidfd});
            continue;
        }
        // A pidfd is still open here when holding worked but SIGSTOP failed. The member is counted
        // now because the later passes see only held ones; every outcome other than ended, failed
        // calls included, counts as not allowed.
        if (pidfd >= 0) close(pidfd);
        ++(got == SignalOutcome::ended ? outcome.ended : outcome.not_allowed);
    }
    return held;
}

// With 4 members of which one was gone this gives "sent SIGTERM to 3 of 4 processes; 1 had ended".
// Zero counts are not mentioned.
std::string outcome_text(int signal, const FamilyOutcome& o) {
    std::string text = "sent " + signal_name(signal) + " to " + std::to_string(o.sent) + " of " +
                       count_text(o.members);
    if (o.ended > 0) text += "; " + std::to_string(o.ended) + " had ended";
    if (o.not_allowed > 0) text += "; " + std::to_string(o.not_allowed) + " not allowed";
    return text;
}

}  // namespace

std::vector<FamilyLink> read_family_links(const char* proc_root) {
    std::vector<FamilyLink> links;
    // This descriptor must outlive the listing, since read_link opens each stat relative to it.
    // The directory stream therefore gets a duplicate, which closedir closes along with the
    // stream.
    const int dir_fd = open(proc_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return links;
    DIR* dir = fdopendir(dup(dir_fd));
    std::vector<ListedPid> pids;
    if (dir != nullptr) {
        list_pids(dir, pids);
        closedir(dir);
    }
    links.reserve(pids.size());
    for (const ListedPid& listed : pids) {
        FamilyLink link;
        if (read_link(dir_fd, listed.pid, link)) links.push_back(std::move(link));
    }
    close(dir_fd);
    return links;
}

const FamilyLink* find_link(const std::vector<FamilyLink>& links, int32_t pid) {
    // lower_bound gives the first link whose pid is not below the wanted one, which may be a
    // larger pid or the end, so both are ruled out before the address is returned. The pointer is
    // good only while links stays unchanged.
    const auto at = std::lower_bound(links.begin(), links.end(), pid,
                                     [](const FamilyLink& l, int32_t p) { return l.pid < p; });
    return at != links.end() && at->pid == pid ? &*at : nullptr;
}

std::vector<FamilyLink> ancestry_of(const std::vector<FamilyLink>& links, int32_t pid) {
    std::vector<FamilyLink> chain;
    // Climbs from child to parent and turns the chain round at the end. If 900 has parent 812 and
    // 812 has parent 1, the chain grows as 812, 1 and is returned as 1, 812.
    const FamilyLink* at = find_link(links, pid);
    while (at != nullptr && at->parent_pid > 0) {
        const FamilyLink* parent = find_link(links, at->parent_pid);
        // pid itself is never put in the chain, so a loop leading back to it needs this test of
        // its own; the search below catches loops among the ancestors.
        if (parent == nullptr || parent->pid == pid) break;
        const bool seen = std::any_of(chain.begin(), chain.end(),
                                      [&](const FamilyLink& l) { return l.pid == parent->pid; });
        if (seen) break;
        chain.push_back(*parent);
        at = parent;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::string ancestry_text(const std::vector<FamilyLink>& ancestry) {
    if (ancestry.empty()) return "none";
    std::string text;
    for (const FamilyLink& link : ancestry)
        text += (text.empty() ? "" : " > ") + named(link.pid, link.command);
    return text;
}

size_t children_count(const std::vector<FamilyLink>& links, int32_t pid) {
    return size_t(std::count_if(links.begin(), links.end(),
                                [pid](const FamilyLink& l) { return l.parent_pid == pid; }));
}

std::vector<SignalTarget> family_of(const SignalTarget& root,
                                    const std::vector<FamilyLink>& links) {
    std::vector<SignalTarget> members{root};
    // Each member's children join in turn: a generation before the next.
    for (size_t next = 0; next < members.size(); ++next) {
        // Copied, not referenced, because push_back below may move the vector's storage.
        const int32_t parent = members[next].pid;
        for (const FamilyLink& link : links) {
            // A link has one parent, so it can join only while that parent is being scanned, and
            // the list cannot grow forever. The root is there from the start and is skipped in
            // case odd data makes it its own descendant.
            if (link.parent_pid != parent || link.kernel_thread || link.pid == root.pid) continue;
            members.push_back({link.pid, link.start_ticks, link.command, false});
        }
    }
    return members;
}

std::string family_refusal(int32_t pid, int32_t own_pid,
                           const std::vector<FamilyLink>& own_links) {
    // Tested before the ancestors, of which pid 1 is normally one too, so that it gets its own
    // message.
    if (pid == 1) return "process 1 starts every other process; its family is not signalled";
    if (pid == own_pid) return "this is graytop itself; its family is not signalled";
    for (const FamilyLink& ancestor : ancestry_of(own_links, own_pid)) {
        if (ancestor.pid == pid)
            return "process " + named(pid, ancestor.command) +
                   " is an ancestor of graytop; its family is not signalled";
    }
    return "";
}

std::vector<FamilyLink> own_chain() {
    // A handful of stat reads, not the whole of /proc.
    const int dir_fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<FamilyLink> chain;
    FamilyLink link;
    // The walk ends after a process whose parent is 0, or at the first stat that cannot be read.
    // The size limit ends it if the parents read should form a loop.
    for (int32_t at = getpid(); dir_fd >= 0 && at > 0 && chain.size() < 4096;
         at = link.parent_pid) {
        if (!read_link(dir_fd, at, link)) break;
        chain.push_back(link);
    }
    if (dir_fd >= 0) close(dir_fd);
    // The walk collected child before parent, but ancestry_of finds parents by binary search and
    // needs ascending pids.
    std::sort(chain.begin(), chain.end(),
              [](const FamilyLink& a, const FamilyLink& b) { return a.pid < b.pid; });
    return chain;
}

bool is_graytop_ancestor(int32_t pid) {
    const std::vector<FamilyLink> ancestors = ancestry_of(own_chain(), getpid());
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [pid](const FamilyLink& l) { return l.pid == pid; });
}

std::string family_refusal(int32_t pid) { return family_refusal(pid, getpid(), own_chain()); }

std::string family_question(int signal, const std::vector<SignalTarget>& members) {
    if (members.empty()) return "";
    std::string text = family_verb(signal) + " " + count_text(members.size()) + ": " +
                       named(members[0].pid, members[0].command);
    if (members.size() > 1) text += " and its descendants " + descendant_names(members);
    return text + "?";
}

FamilyOutcome signal_family(const std::vector<SignalTarget>& members, int signal,
                            const char* proc_root) {
    FamilyOutcome outcome;
    // Each member is counted once, either in hold_and_stop or in the loop below, so sent, ended
    // and not_allowed add up to this number.
    outcome.members = members.size();
    std::vector<HeldMember> held = hold_and_stop(members, proc_root, outcome);
    std::string message;
    for (HeldMember& member : held) {
        const SignalOutcome got =
            signal_held(*member.target, member.pidfd, signal, message, proc_root);
        if (got == SignalOutcome::sent) {
            ++outcome.sent;
            // The last loop closes every held pidfd, so the caller gets a duplicate of the root's,
            // which it must close itself. If the duplication fails, root_pidfd is -1, the same as
            // having none.
            if (member.target == &members[0] && member.pidfd >= 0)
                outcome.root_pidfd = fcntl(member.pidfd, F_DUPFD_CLOEXEC, 0);
        } else {
            ++(got == SignalOutcome::ended ? outcome.ended : outcome.not_allowed);
        }
    }
    // Held members get SIGCONT whatever happened, so none stays stopped.
    for (HeldMember& member : held) {
        // The result is ignored: the member may have ended from the signal just sent. The counts
        // are settled by now, and message is only scratch space here.
        signal_held(*member.target, member.pidfd, SIGCONT, message, proc_root);
        if (member.pidfd >= 0) close(member.pidfd);
    }
    outcome.message = outcome_text(signal, outcome);
    return outcome;
}
