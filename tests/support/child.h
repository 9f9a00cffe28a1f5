// Running programs (the real graytop among them) as child processes with a
// controlled environment, capturing their output and exit status. Their
// output so far is readFile(child.outPath) (support/files.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/files.h"

struct ChildResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct Child {
    pid_t pid = -1;
    std::string dir;  // holds out and err; removed by waitChild
    std::string outPath;
    std::string errPath;
    bool closedStdout = false;  // set before startChild: stdout a pipe whose reader is gone
    bool pipedStdout = false;   // set before startChild: stdout a pipe the test reads from
    int stdoutReader = -1;      // with pipedStdout: the pipe's read end, the test's to close
};

// Starts argv with exactly the environment env (NAME=value strings) and
// standard input from /dev/null; output goes to temporary files.
bool startChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                Child& child);

// Waits at most timeoutSeconds (then kills it) and collects the output.
ChildResult waitChild(Child& child, double timeoutSeconds);

// startChild then waitChild.
ChildResult runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     double timeoutSeconds = 30.0);

// The environment a test gives graytop: PATH, HOME and the given extras.
std::vector<std::string> baseEnvironment(const std::vector<std::string>& extra = {});

// baseEnvironment with DISPLAY naming the binary's shared test server first.
std::vector<std::string> displayEnvironment(const std::vector<std::string>& extra = {});

// The command line of the graytop under test with the given arguments.
std::vector<std::string> graytopArgv(const std::vector<std::string>& args = {});
