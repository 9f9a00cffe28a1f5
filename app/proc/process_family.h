// A process's family: its ancestry, its children and the tree below it,
// read afresh from every process's stat (a snapshot keeps only the rows it
// shows), and a signal to the whole tree that reaches only the members the
// user was shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/proc/process_signal.h"

// One process and its parent, as its stat showed them.
struct FamilyLink {
    int32_t pid = 0;
    int32_t parent_pid = 0;
    uint64_t start_ticks = 0;
    bool kernel_thread = false;
    std::string command;
};

// Every process below proc_root with its parent, by ascending pid; those
// whose stat cannot be read (ended meanwhile) are left out.
std::vector<FamilyLink> read_family_links(const char* proc_root = "/proc");

// The link of pid in links (by ascending pid), nullptr when it has none.
const FamilyLink* find_link(const std::vector<FamilyLink>& links, int32_t pid);

// pid's ancestors from the first (pid 1, or the oldest one links hold) down
// to its parent; empty for pid 1 and for a pid links do not hold. A parent
// loop in odd files stops at the first repeat.
std::vector<FamilyLink> ancestry_of(const std::vector<FamilyLink>& links, int32_t pid);

// "1 (systemd) > 812 (bash)"; "none" for an empty ancestry.
std::string ancestry_text(const std::vector<FamilyLink>& ancestry);

// How many processes name pid as their parent.
size_t children_count(const std::vector<FamilyLink>& links, int32_t pid);

// root first, then its descendants, each generation before the next; the
// descendants' targets as links show them. Kernel threads are never
// members.
std::vector<SignalTarget> family_of(const SignalTarget& root,
                                    const std::vector<FamilyLink>& links);

// Why the tree of pid may not be signalled: pid 1, graytop itself, or one
// of graytop's ancestors (its tree would end graytop halfway). "" when it
// may. own_pid and own_links stand for graytop and /proc.
std::string family_refusal(int32_t pid, int32_t own_pid,
                           const std::vector<FamilyLink>& own_links);

// graytop's own chain of parents in /proc, read now: its link first, then
// its parent's, up to the first process, by ascending pid.
std::vector<FamilyLink> own_chain();

// Whether pid is one of graytop's ancestors, by own_chain.
bool is_graytop_ancestor(int32_t pid);

// family_refusal by own_chain.
std::string family_refusal(int32_t pid);

// "End 4 processes: 1234 (make) and its descendants cc1plus, as, ld?" for
// SIGTERM ("Kill" for SIGKILL, "Send SIGHUP to" for others); past
// family_named_most descendants, the first of them, then "and N more".
inline constexpr size_t family_named_most = 8;
std::string family_question(int signal, const std::vector<SignalTarget>& members);

// What signalling a family did.
struct FamilyOutcome {
    size_t members = 0;
    size_t sent = 0;
    size_t ended = 0;        // gone, a zombie, or its pid holds another process
    size_t not_allowed = 0;  // EPERM, or any other refusal
    int root_pidfd = -1;     // the root's pidfd once sent to (the caller's), else -1
    std::string message;     // "sent SIGTERM to 4 of 4 processes"
};

// Stops every member (SIGSTOP through its pidfd, after its start-time
// check), so none forks a child unseen; then sends signal to each, then
// SIGCONT to each, every one through its own pidfd. A member found to have
// ended or to be another process gets nothing and counts as ended; no
// process that is not a member is touched.
FamilyOutcome signal_family(const std::vector<SignalTarget>& members, int signal,
                            const char* proc_root = "/proc");
