#include "app/prometheus_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/terminal_text.h"

// ---- The file -----------------------------------------------------------------

namespace {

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
    return true;
}

bool replace_prometheus_file(const std::string& path, std::string_view text,
                             std::string& reason) {
    ReplacementFile out;
    if (!open_for_replacing(path, out, reason)) return false;
    // Blocks taken before the write: the rename over the old file then does
    // not force the new one's data out to the disk, so a file replaced
    // every few seconds is mostly never written at all. A file system
    // without it writes as before.
    (void)fallocate(out.fd, 0, 0, static_cast<off_t>(text.size()));
    int failure = write_all(out.fd, text) ? 0 : errno;
    // No fsync: the next snapshot writes the file again within seconds, and
    // on a disk the flush took a third of the write's cost.
    if (!finish_replacement(out, failure == 0, false) && failure == 0) failure = errno;
    close(out.fd);
    if (failure == 0) return true;
    reason = std::strerror(failure);
    return false;
}

void write_prometheus_snapshot(PrometheusFile& file, const ProcessSnapshot& snapshot, long n) {
    if (file.path.empty()) return;
    std::string reason;
    if (replace_prometheus_file(file.path, prometheus_text(prometheus_snapshot(snapshot, n)),
                                reason) ||
        file.warned)
        return;
    file.warned = true;
    std::fprintf(
        stderr,
        "warning: cannot write prometheus file %s: %s; the last file stays until it can\n",
        quoted_text(file.path).c_str(), reason.c_str());
    std::fflush(stderr);
}
