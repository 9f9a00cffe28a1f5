// Children that stand as known processes in /proc: /bin/sleep with
// arguments the test chooses, which a filter or a look at a command line
// finds and nothing else; and children that take a name and wait.
#pragma once

#include <sys/types.h>

#include <string>

// ---- /bin/sleep -------------------------------------------------------------

// In a child just made: becomes /bin/sleep with the command line "argv0
// seconds", every signal at its default and none blocked, whatever the test
// binary ignores or blocks. Exits with 127 when the exec fails. Takes plain
// pointers: a child of a threaded process must not allocate.
[[noreturn]] void execSleeper(const char* argv0, const char* seconds);

// True once /proc/<pid>/cmdline starts with prefix (NULs between the
// arguments), looked at for about a second: the child's exec is done.
bool waitForCommandLine(pid_t pid, const std::string& prefix);

// A forked sleeper ("sleep seconds" unless argv0 is given): its pid once its
// command line shows it, -1 (the child ended and reaped) otherwise.
pid_t startSleeper(const std::string& seconds, const std::string& argv0 = "sleep");

// The same on exactly pid (support/pid_choice.h): -1 with clone3's errno
// when the pid cannot be had.
pid_t startSleeperOn(pid_t pid, const std::string& seconds);

// ---- Named children ---------------------------------------------------------

// Keeps the child's uids and gids as they are.
constexpr uid_t kKeepIds = uid_t(-1);

// Forks a child that names itself name (the kernel keeps 15 bytes; nullptr
// keeps this program's name), sets all its uids and gids, saved ones too, to
// uid unless it is kKeepIds, and waits to be killed. Returns its pid once it
// has done so, -1 when it could not be made. The caller ends it (endChild,
// support/reap.h).
pid_t startNamedChild(const char* name, uid_t uid = kKeepIds);

// A named child of its own uid, killed and reaped when it goes.
struct NamedChild {
    pid_t pid = -1;  // -1 when it could not be made

    explicit NamedChild(const char* name);
    ~NamedChild();
    NamedChild(const NamedChild&) = delete;
    NamedChild& operator=(const NamedChild&) = delete;
};
