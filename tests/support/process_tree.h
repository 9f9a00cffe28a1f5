// Trees of real processes for the tests of signals to a family
// (helpers/family_tree), and a child that reports the signals it gets
// (helpers/signal_probe).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// ---- A tree -----------------------------------------------------------------

// family_tree's root, a child of the test, with its sleepers below it. The
// test becomes a subreaper, so the whole tree's wait statuses reach it once
// the root has ended. Killed and reaped when it goes.
struct ProcessTree {
    pid_t root = -1;
    std::vector<pid_t> members;  // below the root: its children and grandchildren
    int to_root = -1;            // a byte on it starts one more child
    int from_root = -1;          // the pids it prints

    ProcessTree() = default;
    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;
};

// Starts "family_tree tag children grandchildren" and waits until every
// member runs its sleep. False when it could not.
bool startProcessTree(ProcessTree& tree, const std::string& tag, int children, int grandchildren);

// One more child of the root, started now; its pid (also added to members)
// once it sleeps, -1 when none came.
pid_t addTreeChild(ProcessTree& tree);

// Every process of the tree still there killed, and all of them reaped.
void endProcessTree(ProcessTree& tree);

// ---- A probe ----------------------------------------------------------------

struct SignalProbe {
    pid_t pid = -1;
    int from_probe = -1;  // one byte for each handled signal, its number

    SignalProbe() = default;
    ~SignalProbe();
    SignalProbe(const SignalProbe&) = delete;
    SignalProbe& operator=(const SignalProbe&) = delete;
};

// Starts "signal_probe tag" and waits for its "ready".
bool startSignalProbe(SignalProbe& probe, const std::string& tag);

// The number of the next signal the probe reports, 0 when none comes
// within seconds.
int nextReportedSignal(SignalProbe& probe, double seconds);
