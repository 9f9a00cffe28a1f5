#include "app/prometheus_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/terminal_text.h"

// ---- The file -----------------------------------------------------------------

namespace {

// The spare's name for a signal that ends the run: it is removed, then the
// signal does what it did before (a window run without a log ends with
// SIGTERM's status as ever). Set whenever the spare is named or forgotten.
char spare_for_signal[4096];
volatile sig_atomic_t spare_named = 0;

void name_spare_for_signal(const std::string& path) {
    spare_named = 0;
    if (path.empty() || path.size() >= sizeof spare_for_signal) return;
    std::memcpy(spare_for_signal, path.c_str(), path.size() + 1);
    spare_named = 1;
}

void remove_spare_and_end(int signal) {
    remove_prometheus_spare();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Opens the file on its way to path by the screenshot's rules: a symbolic
// link only of this user or root, and never a FIFO or a socket, which could
// hold the run up (EINVAL). False with the reason.
bool open_for_replacing(const std::string& path, ReplacementFile& out, std::string& reason) {
    switch (open_replacement(path, out)) {
        case ReplacementOpen::opened: return true;
        case ReplacementOpen::foreign_link: reason = foreign_link_reason; return false;
        case ReplacementOpen::fifo_or_socket: reason = std::strerror(EINVAL); return false;
        case ReplacementOpen::failed: break;
    }
    reason = std::strerror(errno);
    return false;
}

// Every byte of text into fd, or false with errno set.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Whether a file can be put at path: a temporary one made and removed, as a
// write would. False with the reason.
bool can_replace(const std::string& path, std::string& reason) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    ReplacementFile probe;
    if (!open_for_replacing(path, probe, reason)) return false;
    finish_replacement(probe, false);
    close(probe.fd);
    return true;
}

}  // namespace

PrometheusFile& prometheus_file() {
    static PrometheusFile instance;
    return instance;
}

bool open_prometheus_file(PrometheusFile& file, const std::string& path, std::string& reason) {
    file = PrometheusFile{};
    const ParentDirs dirs = make_parent_dirs(path);
    bool placeable = dirs.failure == 0;
    if (!placeable) reason = std::strerror(dirs.failure);
    if (placeable) placeable = can_replace(path, reason);
    if (!placeable) {
        remove_created_dirs(dirs);
        return false;
    }
    file.path = path;
    // A lease taken on the spare is broken by whoever opens it meanwhile,
    // which sends SIGIO: its default would end the run.
    std::signal(SIGIO, SIG_IGN);
    // A run that handles these itself (a log, a screenshot, a repeating
    // --batch) installs its own handler later and removes the spare at exit.
    for (const int stop : {SIGTERM, SIGINT, SIGHUP})
        if (std::signal(stop, remove_spare_and_end) == SIG_IGN) std::signal(stop, SIG_IGN);
    return true;
}

namespace {

void let_go(HeldFile& held) {
    if (held.fd >= 0) close(held.fd);
    held = HeldFile{};
}

HeldFile hold(int fd) {
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0) return HeldFile{fd, st.st_ino};
    if (fd >= 0) close(fd);
    return HeldFile{};
}

void forget_spare(PrometheusFile& file) {
    if (file.spare.fd >= 0) {
        struct stat st {};
        if (lstat(file.spare_path.c_str(), &st) == 0 && st.st_ino == file.spare.inode)
            unlink(file.spare_path.c_str());
    }
    let_go(file.spare);
    file.spare_path.clear();
    name_spare_for_signal(file.spare_path);
}

// Whether nobody else has the file open: a reader that opened the path while
// this file stood there may still be reading it, and must go on reading it
// whole. The kernel grants a write lease only to the sole opener; it is
// given back at once (SIGIO, sent should someone open it meanwhile, is
// ignored).
bool only_we_hold(int fd) {
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return false;
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
}

// text as the whole of the file fd, or false with errno set.
bool write_whole(int fd, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

bool cannot_exchange(int failure) {
    return failure == EINVAL || failure == ENOSYS || failure == EOPNOTSUPP;
}

// After an exchange the name spare_path holds the file that stood at the
// target, whose inode was inode: kept as the next spare when it is this
// process's file, else removed as a rename over it would have.
void adopt_exchanged(PrometheusFile& file, HeldFile was_placed, ino_t inode) {
    if (was_placed.fd >= 0 && was_placed.inode == inode) {
        file.spare = was_placed;
        name_spare_for_signal(file.spare_path);
        return;
    }
    let_go(was_placed);
    const int fd = open(file.spare_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == inode &&
        st.st_uid == geteuid()) {
        file.spare = HeldFile{fd, inode};
        name_spare_for_signal(file.spare_path);
        return;
    }
    if (fd >= 0) close(fd);
    unlink(file.spare_path.c_str());
    file.spare_path.clear();
    name_spare_for_signal(file.spare_path);
}

enum class SpareWrite { written, failed, not_taken };

// The text into the spare, which then changes places with the file at the
// target (whose inode is there_inode). not_taken: no spare to use now (none
// yet, or a reader still holds it), so a new file is to be made.
SpareWrite write_through_spare(PrometheusFile& file, ino_t there_inode, std::string_view text,
                               std::string& reason) {
    if (file.spare.fd < 0 || file.no_exchange || !only_we_hold(file.spare.fd))
        return SpareWrite::not_taken;
    if (!write_whole(file.spare.fd, text)) {
        reason = std::strerror(errno);
        return SpareWrite::failed;
    }
    if (renameat2(AT_FDCWD, file.spare_path.c_str(), AT_FDCWD, file.target.c_str(),
                  RENAME_EXCHANGE) != 0) {
        if (!cannot_exchange(errno)) {
            forget_spare(file);
            return SpareWrite::not_taken;
        }
        file.no_exchange = true;
        if (rename(file.spare_path.c_str(), file.target.c_str()) != 0) {
            reason = std::strerror(errno);
            forget_spare(file);
            return SpareWrite::failed;
        }
        let_go(file.placed);
        file.placed = file.spare;
        file.spare = HeldFile{};
        file.spare_path.clear();
        name_spare_for_signal(file.spare_path);
        return SpareWrite::written;
    }
    const HeldFile was_placed = file.placed;
    file.placed = file.spare;
    file.spare = HeldFile{};
    adopt_exchanged(file, was_placed, there_inode);
    return SpareWrite::written;
}

// A new file beside the target, written, then put in the target's place:
// exchanged with the old file when there is one and no spare yet (the old
// file becomes the spare), else renamed over it.
bool write_new_file(PrometheusFile& file, const struct stat* there, std::string_view text,
                    std::string& reason) {
    ReplacementFile out;
    if (!open_for_replacing(file.path, out, reason)) return false;
    // Blocks taken before the write: the rename over the old file then does
    // not force the new one's data out to the disk. A file system without
    // it writes as before.
    if (!out.temp_path.empty()) (void)fallocate(out.fd, 0, 0, static_cast<off_t>(text.size()));
    int failure = write_all(out.fd, text) ? 0 : errno;
    const bool exchange = failure == 0 && there != nullptr && !out.temp_path.empty() &&
                          file.spare.fd < 0 && !file.no_exchange && out.target == file.target;
    if (exchange && renameat2(AT_FDCWD, out.temp_path.c_str(), AT_FDCWD, out.target.c_str(),
                              RENAME_EXCHANGE) == 0) {
        const HeldFile was_placed = file.placed;
        file.placed = hold(out.fd);
        file.spare_path = out.temp_path;
        adopt_exchanged(file, was_placed, there->st_ino);
        return true;
    }
    if (exchange && cannot_exchange(errno)) file.no_exchange = true;
    const bool renamed = !out.temp_path.empty();  // finish_replacement forgets the name
    // No fsync: the next snapshot writes the file again within seconds, and
    // on a disk the flush took a third of the write's cost.
    if (!finish_replacement(out, failure == 0, false) && failure == 0) failure = errno;
    if (failure != 0) {
        close(out.fd);
        reason = std::strerror(failure);
        return false;
    }
    // The file now at the target is held, to be the spare after the next
    // exchange without opening it again; a device written in place is not.
    let_go(file.placed);
    if (renamed)
        file.placed = hold(out.fd);
    else
        close(out.fd);
    return true;
}

}  // namespace

bool replace_prometheus_file(PrometheusFile& file, std::string_view text, std::string& reason) {
    LinkEnd end;
    switch (follow_owned_links(file.path, end)) {
        case LinkCheck::followed: break;
        case LinkCheck::foreign_link: reason = foreign_link_reason; return false;
        case LinkCheck::failed: reason = std::strerror(errno); return false;
    }
    struct stat st = end.status;
    const bool exists = end.looked_at ? end.there : stat(end.path.c_str(), &st) == 0;
    const bool regular = exists && S_ISREG(st.st_mode) && !end.proc_link;
    const std::string target = end.proc_link ? std::string() : end.path;
    if (!regular || target != file.target) forget_spare(file);
    if (target != file.target) {
        let_go(file.placed);
        file.target = target;
    }
    if (regular) {
        switch (write_through_spare(file, st.st_ino, text, reason)) {
            case SpareWrite::written: return true;
            case SpareWrite::failed: return false;
            case SpareWrite::not_taken: break;
        }
    }
    return write_new_file(file, regular ? &st : nullptr, text, reason);
}

void remove_prometheus_spare() {
    if (spare_named) unlink(spare_for_signal);
}

void close_prometheus_file(PrometheusFile& file) {
    forget_spare(file);
    let_go(file.placed);
    file.target.clear();
}

void write_prometheus_snapshot(PrometheusFile& file, const ProcessSnapshot& snapshot, long n) {
    if (file.path.empty()) return;
    std::string reason;
    if (replace_prometheus_file(file, prometheus_text(prometheus_snapshot(snapshot, n)), reason) ||
        file.warned)
        return;
    file.warned = true;
    std::fprintf(
        stderr,
        "warning: cannot write prometheus file %s: %s; the last file stays until it can\n",
        quoted_text(file.path).c_str(), reason.c_str());
    std::fflush(stderr);
}
