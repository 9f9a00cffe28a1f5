// A process's family read from every process's stat: its ancestry, its
// children, its tree and what its state means, against a fake /proc and
// real children; the families that are refused; and a family's signal
// reaching only the members that are still the processes seen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/proc/proc_read.h"
#include "app/proc/process_details.h"
#include "app/proc/process_family.h"
#include "app/proc/process_state.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/process_tree.h"
#include "support/reap.h"
#include "support/sleepers.h"

namespace {

// A whole stat line with the state, parent and start time given; with
// kernel, the kernel-thread flag.
std::string stat_of(int pid, const std::string& command, char state, int parent, int ticks,
                    bool kernel = false) {
    return std::to_string(pid) + " (" + command + ") " + state + " " + std::to_string(parent) +
           " 1 1 0 -1 " + (kernel ? "69238880" : "4194560") + " 100 0 0 0 0 0 0 0 20 0 1 0 " +
           std::to_string(ticks) + " 0 25\n";
}

// 1 init > 50 bash > 60 make > {61 cc1plus > 63 ld, 62 as, 70 a kernel
// thread, 80 a zombie}; 90 and 91 name each other as parents.
struct Tree {
    FakeProc proc;
    Tree() {
        proc.write("stat", "cpu 1 2 3\nbtime 1700000000\n");
        for (const std::string& line :
             {stat_of(1, "init", 'S', 0, 1), stat_of(50, "bash", 'S', 1, 10),
              stat_of(60, "make", 'S', 50, 20), stat_of(61, "cc1plus", 'R', 60, 30),
              stat_of(62, "as", 'D', 60, 31), stat_of(63, "ld", 'T', 61, 40),
              stat_of(70, "kworker/0:1", 'I', 60, 32, true), stat_of(80, "defunct", 'Z', 60, 33),
              stat_of(90, "loop", 'S', 91, 50), stat_of(91, "pool", 'S', 90, 51)}) {
            const std::string pid = line.substr(0, line.find(' '));
            proc.write(pid + "/stat", line);
        }
    }
};

std::vector<int32_t> pids_of(const std::vector<SignalTarget>& members) {
    std::vector<int32_t> pids;
    for (const SignalTarget& m : members) pids.push_back(m.pid);
    return pids;
}

SignalTarget target_now(pid_t pid) {
    SignalTarget target;
    std::string message;
    EXPECT_TRUE(read_signal_target(pid, target, message)) << message;
    return target;
}

}  // namespace

// The details of a fake tree: the ancestry from pid 1 down to the parent,
// the children (a kernel thread and a zombie among them) and what each
// state means, the zombie's naming its parent.
TEST(ProcessFamily, DetailsOfAFakeTree) {
    Tree tree;
    struct Case {
        int32_t pid;
        const char* ancestry;
        size_t children;
        const char* meaning;
    } cases[] = {
        {60, "1 (init) > 50 (bash)", 4, "sleeping until something wakes it: a signal wakes it"},
        {63, "1 (init) > 50 (bash) > 60 (make) > 61 (cc1plus)", 0, "stopped: CONT resumes it"},
        {80, "1 (init) > 50 (bash) > 60 (make)", 0,
         "ended, waiting for its parent 60 (make) to collect it: signals do nothing"},
        {62, "1 (init) > 50 (bash) > 60 (make)", 0,
         "waiting in the kernel, usually for I/O: signals wait until it returns"},
        {1, "none", 1, "sleeping until something wakes it: a signal wakes it"},
        {90, "91 (pool)", 1, "sleeping until something wakes it: a signal wakes it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        ProcessDetails d;
        std::string message;
        ASSERT_TRUE(read_process_details(c.pid, d, message, tree.proc.root.c_str())) << message;
        EXPECT_EQ(d.ancestry, c.ancestry);
        EXPECT_EQ(d.children, c.children);
        EXPECT_EQ(d.state_meaning, c.meaning);
    }
}

// One line for each state letter the kernel gives, none for another.
TEST(ProcessFamily, EveryStateSaysWhatASignalDoes) {
    const std::pair<char, const char*> cases[] = {
        {'R', "running or about to run: signals reach it at once"},
        {'S', "sleeping until something wakes it: a signal wakes it"},
        {'D', "waiting in the kernel, usually for I/O: signals wait until it returns"},
        {'Z', "ended, waiting for its parent 812 (bash) to collect it: signals do nothing"},
        {'T', "stopped: CONT resumes it"},
        {'t', "stopped by a debugger tracing it: signals wait for the debugger"},
        {'X', "dead, about to go: signals do nothing"},
        {'I', "an idle kernel thread: it takes no signals"},
        {'?', ""},
    };
    for (const auto& [state, meaning] : cases) {
        SCOPED_TRACE(std::string(1, state));
        EXPECT_EQ(process_state_meaning(state, 812, "bash"), meaning);
    }
    EXPECT_EQ(process_state_meaning('Z', 812, ""),
              "ended, waiting for its parent 812 to collect it: signals do nothing");
}

// The tree below a process, a generation at a time, without kernel
// threads; the question names them, a long list cut.
TEST(ProcessFamily, TheTreeAndTheQuestionThatNamesIt) {
    Tree tree;
    const std::vector<FamilyLink> links = read_family_links(tree.proc.root.c_str());
    const std::vector<SignalTarget> members = family_of({60, 20, "make", false}, links);
    EXPECT_EQ(pids_of(members), (std::vector<int32_t>{60, 61, 62, 80, 63}));
    EXPECT_EQ(members[1].start_ticks, 30u);
    EXPECT_EQ(family_question(SIGTERM, members),
              "End 5 processes: 60 (make) and its descendants cc1plus, as, defunct, ld?");
    EXPECT_EQ(pids_of(family_of({63, 40, "ld", false}, links)), (std::vector<int32_t>{63}));
    EXPECT_EQ(family_question(SIGKILL, family_of({63, 40, "ld", false}, links)),
              "Kill 1 process: 63 (ld)?");
    // A parent loop in odd files ends.
    EXPECT_EQ(pids_of(family_of({90, 50, "loop", false}, links)), (std::vector<int32_t>{90, 91}));

    std::vector<SignalTarget> many{{100, 1, "make", false}};
    for (int i = 1; i <= 11; ++i) many.push_back({100 + i, 1, "cc" + std::to_string(i), false});
    EXPECT_EQ(family_question(SIGTERM, many),
              "End 12 processes: 100 (make) and its descendants cc1, cc2, cc3, cc4, cc5, cc6, "
              "cc7, cc8 and 3 more?");
}

// pid 1, graytop itself and its ancestors are refused; another process,
// a child of graytop's among them, is not.
TEST(ProcessFamily, RefusedForPid1GraytopAndItsAncestors) {
    Tree tree;
    const std::vector<FamilyLink> links = read_family_links(tree.proc.root.c_str());
    struct Case {
        int32_t pid;
        const char* refusal;
    } cases[] = {
        {1, "process 1 starts every other process; its family is not signalled"},
        {63, "this is graytop itself; its family is not signalled"},
        {61, "process 61 (cc1plus) is an ancestor of graytop; its family is not signalled"},
        {50, "process 50 (bash) is an ancestor of graytop; its family is not signalled"},
        {62, ""},
        {70, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(family_refusal(c.pid, 63, links), c.refusal);
    }
    const pid_t child = startSleeper("60");
    ASSERT_GT(child, 0);
    EXPECT_EQ(family_refusal(getpid()), "this is graytop itself; its family is not signalled");
    EXPECT_NE(family_refusal(getppid()).find("is an ancestor of graytop"), std::string::npos);
    EXPECT_TRUE(is_graytop_ancestor(getppid()));
    EXPECT_FALSE(is_graytop_ancestor(child));
    EXPECT_EQ(family_refusal(child), "");
    EXPECT_EQ(family_refusal(1).rfind("process 1 ", 0), 0u);
    endChild(child);
}

// Real children: the ancestry ends at the test, the children are counted,
// a stopped one and a zombie say so.
TEST(ProcessFamily, DetailsOfRealChildren) {
    ProcessTree tree;
    ASSERT_TRUE(startProcessTree(tree, "details", 3, 0));
    const pid_t stopped = tree.members[1], ended = tree.members[2];
    kill(stopped, SIGSTOP);
    kill(ended, SIGKILL);  // the root collects nothing: a zombie
    ASSERT_TRUE(waitUntil([&] {
        ProcessDetails a, b;
        std::string m;
        return read_process_details(stopped, a, m) && a.state == 'T' &&
               read_process_details(ended, b, m) && b.state == 'Z';
    }));
    std::string message;
    ProcessDetails root;
    ASSERT_TRUE(read_process_details(tree.root, root, message)) << message;
    EXPECT_EQ(root.children, 3u);
    std::string comm = readFile("/proc/self/comm");
    comm.pop_back();  // its newline
    const std::string own = " > " + std::to_string(getpid()) + " (" + comm + ")";
    EXPECT_EQ(root.ancestry.rfind("1 (", 0), 0u) << root.ancestry;
    ASSERT_GE(root.ancestry.size(), own.size());
    EXPECT_EQ(root.ancestry.substr(root.ancestry.size() - own.size()), own);
    ProcessDetails d;
    ASSERT_TRUE(read_process_details(stopped, d, message));
    EXPECT_EQ(d.state_meaning, "stopped: CONT resumes it");
    EXPECT_EQ(d.children, 0u);
    ASSERT_TRUE(read_process_details(ended, d, message));
    EXPECT_EQ(d.state_meaning, "ended, waiting for its parent " + std::to_string(tree.root) +
                                   " (family_tree) to collect it: signals do nothing");
}

// A family's signal: the members stopped, signalled and continued, each
// through its own pidfd. A member whose pid holds a process of another
// start time is not signalled and counts as ended; so does one gone.
TEST(ProcessFamily, SignalReachesOnlyTheMembersSeen) {
    ProcessTree tree;
    ASSERT_TRUE(startProcessTree(tree, "signal", 3, 0));
    std::vector<SignalTarget> members{target_now(tree.root)};
    for (pid_t pid : tree.members) members.push_back(target_now(pid));
    const pid_t spared = tree.members[0];
    members[1].start_ticks += 1;  // seen as another process
    members.push_back({999999999, 1, "gone", false});
    const FamilyOutcome outcome = signal_family(members, SIGTERM);
    EXPECT_EQ(outcome.message, "sent SIGTERM to 3 of 5 processes; 2 had ended");
    EXPECT_EQ(outcome.sent, 3u);
    EXPECT_EQ(outcome.ended, 2u);
    ASSERT_GE(outcome.root_pidfd, 0);
    close(outcome.root_pidfd);
    int status = 0;
    ASSERT_TRUE(reapWithin(tree.root, 5.0, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    tree.root = -1;
    for (pid_t pid : tree.members) {
        SCOPED_TRACE(pid);
        if (pid == spared) continue;
        ASSERT_TRUE(reapWithin(pid, 5.0, status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    }
    // Neither stopped nor signalled: it sleeps on, no status to collect.
    EXPECT_EQ(waitpid(spared, &status, WNOHANG | WUNTRACED | WCONTINUED), 0);
    ProcessDetails d;
    std::string message;
    ASSERT_TRUE(read_process_details(spared, d, message));
    EXPECT_EQ(d.state, 'S');
}
