// Running programs (the real graytop among them) as child processes with a
// controlled environment, capturing their output and exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct Child {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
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

// The current contents of a child's standard output or error so far.
std::string readFile(const std::string& path);
