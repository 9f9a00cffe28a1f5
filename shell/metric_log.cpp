#include "shell/metric_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/files.h"
#include "base/terminal_text.h"

MetricLog& metric_log() {
    static MetricLog* log = new MetricLog;
    return *log;
}

std::mutex& log_mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::string header_line(const MetricLog& log) {
    std::string header = "timestamp,app,event";
    for (const std::string& name : log.metric_names) header += "," + name;
    return header;
}

std::string format_timestamp(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) buffer[0] = '\0';
    return buffer;
}

namespace {

constexpr std::size_t header_read_size = 4096;  // a longer first line is not ours anyway

bool is_fifo_or_socket(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

enum class Existing { no_header, header, other_header, unreadable };

// Looks at the first line of a non-empty regular file: every byte of it,
// a trailing CR/LF aside, must be the header. last_is_newline tells whether
// the file ends in a newline, so the next row starts on a line of its own.
Existing check_header(const LinkEnd& file, off_t size, const std::string& expected,
                      std::string& first_line, bool& last_is_newline) {
    const int nofollow = file.proc_link ? 0 : O_NOFOLLOW;
    const int in = open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | nofollow);
    if (in < 0) return Existing::unreadable;
    char buffer[header_read_size];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = pread(in, buffer + got, sizeof buffer - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::memchr(buffer + got, '\n', std::size_t(n)) != nullptr) {
            if (n > 0) got += std::size_t(n);
            break;
        }
        got += std::size_t(n);
    }
    char last = '\n';
    const bool read_last = pread(in, &last, 1, size - 1) == 1;
    close(in);
    if (got == 0 || !read_last) return Existing::unreadable;
    last_is_newline = last == '\n';

    std::string_view line(buffer, got);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line == expected) return Existing::header;
    first_line = line;
    return Existing::other_header;
}

// Writes bytes whole or not at all: whatever a failing write left of them is
// cut off again, so the file never holds part of a row. False with the
// system's reason.
bool append_whole(int fd, std::string_view bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int failure = n < 0 ? errno : ENOSPC;
        if (done > 0) {
            // O_APPEND left the offset at the end of what was written.
            const off_t end = lseek(fd, 0, SEEK_CUR);
            if (end >= off_t(done) && ftruncate(fd, end - off_t(done)) != 0) {
                // Nothing more can be done for the file; the row is reported lost.
            }
        }
        reason = std::strerror(failure);
        return false;
    }
    return true;
}

std::string row_text(const MetricLog& log, const std::vector<std::string>& values,
                     const char* event) {
    std::string row = format_timestamp(std::time(nullptr));
    row += ',';
    row += log.app;
    row += ',';
    row += event;
    for (std::size_t i = 0; i < log.metric_names.size(); ++i) {
        row += ',';
        if (i < values.size()) row += values[i];
    }
    row += '\n';
    return row;
}

void write_row_text(MetricLog& log, const std::vector<std::string>& values, const char* event) {
    std::string reason;
    if (append_whole(log.fd, row_text(log, values, event), reason) || log.warned) return;
    log.warned = true;
    std::fprintf(stderr, "warning: cannot write log %s: %s; rows are lost until it can\n",
                 quoted_text(log.path).c_str(), reason.c_str());
}

// What the file needs before our rows: the header, when it has none yet.
bool append_lead(int fd, Existing existing, bool last_is_newline, const std::string& expected,
                 std::string& reason) {
    if (existing == Existing::no_header) return append_whole(fd, expected + "\n", reason);
    // A previous run cut off mid-row: keep our rows off its last line.
    if (!last_is_newline) return append_whole(fd, "\n", reason);
    return true;
}

// Another run starting on the same new log must see the header this one
// writes, not write its own: the size is looked at again under the lock.
// (The lock goes with the descriptor's close on a refusal.)
void lock_and_look_again(int fd, struct stat& st) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    fstat(fd, &st);
}

// The chain's end opened for appending; created: this call made the file.
int open_for_append(const LinkEnd& file, bool& created) {
    // O_NONBLOCK: open() never waits, not even for the reader of a FIFO.
    // O_NOFOLLOW: a link put at the chain's end since is not followed either.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC |
                      (file.proc_link ? 0 : O_NOFOLLOW);
    int fd = open(file.path.c_str(), flags | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(file.path.c_str(), flags, 0666);
    return fd;
}

}  // namespace

bool open_log(MetricLog& log, const std::string& path, const std::string& app,
              const std::vector<std::string>& metric_names, std::string& error) {
    log.app = app;
    log.metric_names = metric_names;
    log.path = path;
    const ParentDirs dirs = make_parent_dirs(path);
    const std::string shown_path = quoted_text(path);
    LinkEnd file;
    bool created_file = false;
    int fd = -1;
    // A refusal leaves nothing of this run behind.
    const auto refuse = [&](std::string message) {
        if (fd >= 0) close(fd);
        if (created_file) unlink(file.path.c_str());
        remove_created_dirs(dirs);
        error = std::move(message);
        return false;
    };
    const std::string not_a_file = "log file '" + shown_path + "' is a FIFO or a socket";
    const std::string cannot_open = "cannot open logging file " + shown_path + ": ";

    const LinkCheck links = follow_owned_links(path, file);
    if (links == LinkCheck::foreign_link) return refuse(cannot_open + foreign_link_reason);
    if (links == LinkCheck::failed) return refuse(cannot_open + std::strerror(errno));
    fd = open_for_append(file, created_file);
    // A folder that could not be made is the reason, not the ENOENT it leads to.
    const int failure = dirs.failure != 0 ? dirs.failure : errno;
    struct stat st {};
    if (fd < 0 && stat(file.path.c_str(), &st) == 0 && is_fifo_or_socket(st.st_mode))
        return refuse(not_a_file);
    if (fd < 0) return refuse(cannot_open + std::strerror(failure));
    if (fstat(fd, &st) == 0 && is_fifo_or_socket(st.st_mode)) return refuse(not_a_file);
    fcntl(fd, F_SETFL, O_APPEND);  // from here on writes may wait, as on any disk
    lock_and_look_again(fd, st);

    const std::string expected = header_line(log);
    Existing existing = Existing::no_header;
    bool last_is_newline = true;
    std::string first_line;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        existing = check_header(file, st.st_size, expected, first_line, last_is_newline);
    if (existing == Existing::unreadable)
        return refuse("cannot read log file '" + shown_path + "' to check its header");
    if (existing == Existing::other_header)
        return refuse("logging file " + shown_path + " exists with different header '" +
                      quoted_text(first_line) + "', expected '" + expected +
                      "'; refusing to append/truncate");

    std::string reason;
    if (!append_lead(fd, existing, last_is_newline, expected, reason))
        return refuse("cannot write logging file " + shown_path + ": " + reason);
    flock(fd, LOCK_UN);

    log.fd = fd;
    log.closed = false;
    log.warned = false;
    return true;
}

void write_row(MetricLog& log, const std::vector<std::string>& values, const char* event) {
    if (log.fd < 0) return;
    write_row_text(log, values, event);
}

void write_shutdown_row(MetricLog& log) {
    if (log.fd < 0 || log.closed) return;
    write_row_text(log, {}, "shutdown");
    close(log.fd);
    log.fd = -1;
    log.closed = true;
}

void log_exit_handler() {
    std::lock_guard<std::mutex> lock(log_mutex());
    write_shutdown_row(metric_log());
}
