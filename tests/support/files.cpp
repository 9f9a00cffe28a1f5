/*
 * Makes scratch directories and small special files, reads them back, and waits on conditions by
 * the monotonic clock. The scratch paths gather in one list for the whole process, and an exit
 * handler registered with the first of them deletes the trees. The other functions keep no state
 * between calls.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Scratch directories of this process, removed when it exits; a forked
// child (a death test) leaves its parent's alone.
struct ScratchDirs {
    pid_t owner = getpid();
    std::vector<std::string> paths;
};

ScratchDirs& scratchDirs() {
    // The heap object is never destroyed, so the exit handler can still read the list whatever
    // static destructors have run before it.
    static ScratchDirs* dirs = new ScratchDirs;
    return *dirs;
}

void removeScratchDirs() {
    ScratchDirs& dirs = scratchDirs();
    if (getpid() != dirs.owner) return;
    std::error_code ignored;
    for (const std::string& path : dirs.paths) std::filesystem::remove_all(path, ignored);
}

}  // namespace

std::string makeScratchDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable copy that ends in a NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* dir = mkdtemp(buffer.data());
    EXPECT_NE(dir, nullptr) << pattern;
    // The fallback is not put on the list: removal at exit deletes whole trees and would take /tmp
    // with it.
    if (dir == nullptr) return "/tmp";
    ScratchDirs& dirs = scratchDirs();
    if (dirs.paths.empty()) std::atexit(removeScratchDirs);
    dirs.paths.emplace_back(dir);
    return dir;
}

bool makeStickyFolder(const std::string& path) {
    // chmod, not mkdir's mode: the umask would take the other users' write bit.
    return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 01777) == 0;
}

bool makeLinkOwnedBy(const std::string& target, const std::string& link, unsigned uid) {
    return symlink(target.c_str(), link.c_str()) == 0 && lchown(link.c_str(), uid, uid) == 0;
}

bool makeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must stay for the terminator that the zeroed address supplies: where sun_path has
    // 108 bytes, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

double monotonicSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// done is asked once more after the deadline, so a condition that came true during the last sleep
// counts, and zero seconds still gives one check.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    const double end = monotonicSeconds() + seconds;
    while (monotonicSeconds() < end) {
        if (done()) return true;
        poll(nullptr, 0, 10);
    }
    return done();
}

// Slides over text one byte at a time and jumps the full 20 bytes after a match: "at
// 2024-01-02T03:04:05Z,7" becomes "at T,7". Only the shape is compared, so a month of 99 is masked
// as well.
std::string maskTimes(const std::string& text) {
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:ddZ";
    constexpr std::size_t width = sizeof shape - 1;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool match = i + width <= text.size();
        for (std::size_t k = 0; match && k < width; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            match = shape[k] == 'd' ? std::isdigit(c) != 0 : c == shape[k];
        }
        if (match) {
            out += 'T';
            i += width;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}
