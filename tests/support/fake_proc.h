// A small directory tree standing in for /proc, removed when it goes.
#pragma once

#include <sys/types.h>

#include <string>

// ---- Stat lines -----------------------------------------------------------

// Fields 3 to 21 of a stat line; field 22, the start time, follows.
extern const std::string kStatFields3To21;

// A whole stat line of a sleeping process started ticks after boot, with a
// few fields after the start time, the last one as large as they come.
std::string statLine(int pid, const std::string& command, const std::string& ticks);

// The same for a kernel thread: its flags hold the kernel-thread bit.
std::string kernelStatLine(int pid, const std::string& command, const std::string& ticks);

// ---- The tree -------------------------------------------------------------

struct FakeProc {
    std::string root;  // empty when the directory could not be made

    FakeProc();
    ~FakeProc();
    FakeProc(const FakeProc&) = delete;
    FakeProc& operator=(const FakeProc&) = delete;

    // A file below root with the given bytes, directories made on the way.
    void write(const std::string& relative, const std::string& content) const;
    void mkdir(const std::string& relative) const;
    // root/<pid>/stat for a process.
    void process(int pid, const std::string& command, const std::string& ticks) const;
    void kernelThread(int pid, const std::string& command, const std::string& ticks) const;
    // root/<pid> and all below it: the process has ended.
    void end(int pid) const;
    // root/<pid>/cmdline, and the owner of the process's directory and stat.
    void commandLine(int pid, const std::string& bytes) const;
    void owner(int pid, uid_t uid) const;
    // A new process on a used pid: a new directory in place of the old one,
    // made before the old one goes, so it has an inode of its own.
    void renew(int pid, const std::string& statLine) const;
};
