/*
 * Builds a temporary tree of per-pid directories whose stat and cmdline files have the layout of
 * /proc. The constructor makes the root, every later path is formed below it, and the destructor
 * removes it all. process and kernelThread format a line and pass it to write, while renew
 * combines write and end to replace a pid.
 */
#include "support/fake_proc.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

const std::string kStatFields3To21 = " S 1 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 ";

// The command goes in unescaped, so it may hold spaces or parentheses: pid 7, "a b" and "500" give
// "7 (a b) S 1 ... 0 500 0 0 18446744073709551615".
std::string statLine(int pid, const std::string& command, const std::string& ticks) {
    return std::to_string(pid) + " (" + command + ")" + kStatFields3To21 + ticks +
           " 0 0 18446744073709551615\n";
}

std::string kernelStatLine(int pid, const std::string& command, const std::string& ticks) {
    return std::to_string(pid) + " (" + command + ") I 2 0 0 0 -1 69238880 0 0 0 0 0 0 0 0 20 0 1 0 " +
           ticks + " 0 0 18446744073709551615\n";
}

FakeProc::FakeProc() {
    char pattern[] = "/tmp/graytop-proc-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "";
}

FakeProc::~FakeProc() {
    if (root.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void FakeProc::write(const std::string& relative, const std::string& content) const {
    std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before write returns; an existing file is replaced.
    std::ofstream(path, std::ios::binary) << content;
}

void FakeProc::mkdir(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(root) / relative);
}

void FakeProc::process(int pid, const std::string& command, const std::string& ticks) const {
    write(std::to_string(pid) + "/stat", statLine(pid, command, ticks));
}

void FakeProc::kernelThread(int pid, const std::string& command, const std::string& ticks) const {
    write(std::to_string(pid) + "/stat", kernelStatLine(pid, command, ticks));
}

void FakeProc::end(int pid) const {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(root) / std::to_string(pid), ignored);
}

void FakeProc::renew(int pid, const std::string& statLine) const {
    const std::string fresh = ".new-" + std::to_string(pid);
    write(fresh + "/stat", statLine);
    // The old directory has to go first, as a rename onto a non-empty directory fails. The new one
    // arrives with its stat already inside, and the old cmdline is gone.
    end(pid);
    std::filesystem::rename(std::filesystem::path(root) / fresh,
                            std::filesystem::path(root) / std::to_string(pid));
}

void FakeProc::commandLine(int pid, const std::string& bytes) const {
    write(std::to_string(pid) + "/cmdline", bytes);
}

void FakeProc::owner(int pid, uid_t uid) const {
    const std::string dir = root + "/" + std::to_string(pid);
    (void)!chown(dir.c_str(), uid, uid);
    (void)!chown((dir + "/stat").c_str(), uid, uid);
}
