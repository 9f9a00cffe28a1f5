/*
 * Starts helper programs on pipes, reads what they print, and ends them again. For a tree the test
 * first becomes a subreaper, then starts the root and collects the member pids from its output; a
 * later "+" byte asks for one more. Ending closes the pipes, then ends the root, then turns to the
 * members, which can become the test's children only once their parent is gone. The signal probe
 * shares the piped start, but its reports are read as single bytes.
 */
#include "support/process_tree.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "support/reap.h"
#include "support/sleepers.h"

namespace {

const std::string kHelperDir = GRAYTOP_TEST_HELPER_DIR;

// One line from fd, waiting at most seconds for each byte; "" at the end.
std::string readLine(int fd, double seconds) {
    // Reads one byte per call so that nothing after the newline is taken: later lines stay in the
    // pipe for the next reader. The time limit starts afresh with each byte.
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(seconds * 1000)) <= 0) return line;
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

// Starts argv with standard input and output on pipes of the test.
pid_t startPiped(const std::vector<std::string>& argv, int& to_child, int& from_child) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 leaves the copies without close-on-exec, so the helper keeps descriptors 0 and 1
        // while the pipes' original ends close at exec.
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(args[0], const_cast<char* const*>(args.data()));
        _exit(127);
    }
    // The parent must drop the child's ends: while it held out[1] itself, reading would never
    // reach end of file after the helper's death.
    close(in[0]);
    close(out[1]);
    to_child = in[1];
    from_child = out[0];
    return pid;
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

ProcessTree::~ProcessTree() { endProcessTree(*this); }

bool startProcessTree(ProcessTree& tree, const std::string& tag, int children,
                      int grandchildren) {
    // Orphans of the tree come to the test, which collects their statuses.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    tree.root = startPiped({kHelperDir + "/family_tree", tag, std::to_string(children),
                            std::to_string(grandchildren)},
                           tree.to_root, tree.from_root);
    if (tree.root <= 0) return false;
    bool ready = false;
    while (!ready || tree.members.size() < size_t(children + grandchildren)) {
        const std::string line = readLine(tree.from_root, 10.0);
        if (line.empty()) return false;
        if (line == "ready")
            ready = true;
        else
            tree.members.push_back(pid_t(std::atoi(line.c_str())));
    }
    for (pid_t pid : tree.members)
        if (!waitForCommandLine(pid, std::string("sleep") + '\0' + "600" + '\0')) return false;
    return true;
}

pid_t addTreeChild(ProcessTree& tree) {
    if (write(tree.to_root, "+", 1) != 1) return -1;
    const std::string line = readLine(tree.from_root, 10.0);
    if (line.empty()) return -1;
    const pid_t pid = pid_t(std::atoi(line.c_str()));
    // Recorded before the wait, so endProcessTree also looks at a child whose command line never
    // matched.
    tree.members.push_back(pid);
    return waitForCommandLine(pid, std::string("sleep") + '\0' + "600" + '\0') ? pid : -1;
}

void endProcessTree(ProcessTree& tree) {
    closeFd(tree.to_root);
    closeFd(tree.from_root);
    if (tree.root > 0) {
        endChild(tree.root);
        tree.root = -1;
    }
    // The root has been reaped: the rest are the test's own children now,
    // but for those a test reaped already (their pids may be another's).
    for (pid_t pid : tree.members) {
        int status = 0;
        // waitpid gives 0 only for a child still running; the pid itself means it was reaped here,
        // and -1 that it is no child of the test, so in neither case is it signalled.
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) != 0) continue;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    tree.members.clear();
}

SignalProbe::~SignalProbe() {
    closeFd(from_probe);
    if (pid > 0) endChild(pid);
}

bool startSignalProbe(SignalProbe& probe, const std::string& tag) {
    int to_probe = -1;
    probe.pid = startPiped({kHelperDir + "/signal_probe", tag}, to_probe, probe.from_probe);
    closeFd(to_probe);
    return probe.pid > 0 && readLine(probe.from_probe, 10.0) == "ready";
}

int nextReportedSignal(SignalProbe& probe, double seconds) {
    pollfd p{probe.from_probe, POLLIN, 0};
    if (poll(&p, 1, int(seconds * 1000)) <= 0) return 0;
    unsigned char byte = 0;
    return read(probe.from_probe, &byte, 1) == 1 ? int(byte) : 0;
}
