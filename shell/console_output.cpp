#include "shell/console_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

ConsoleOutput& console_output() {
    // Never destroyed: the worker may drain it while exit() runs the destructors.
    static ConsoleOutput* out = new ConsoleOutput;
    return *out;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One write of what is left, without waiting: the bytes written, 0 when the
// reader takes nothing now, -1 (errno set) on failure.
ssize_t write_some(ConsoleOutput& out, const char* data, std::size_t size) {
    for (;;) {
        ssize_t n = -1;
        switch (out.writes) {
            case ConsoleWrites::plain:
            case ConsoleWrites::direct:
            case ConsoleWrites::nonblocking: n = write(out.fd, data, size); break;
            case ConsoleWrites::socket:
                n = send(out.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
                break;
            case ConsoleWrites::by_poll: {
                pollfd p{out.fd, POLLOUT, 0};
                if (poll(&p, 1, 0) == 0) return 0;
                // A pipe that polls writable takes PIPE_BUF bytes without waiting.
                n = write(out.fd, data, size < PIPE_BUF ? size : PIPE_BUF);
                break;
            }
        }
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

// The caller holds out.mutex.
void drain_locked(ConsoleOutput& out) {
    while (out.sent < out.queued.size()) {
        const ssize_t n =
            write_some(out, out.queued.data() + out.sent, out.queued.size() - out.sent);
        if (n > 0) {
            out.sent += std::size_t(n);
            continue;
        }
        if (n < 0) {
            // The reader has gone (EPIPE), or the file refuses: what is left is dropped.
            if (errno == EPIPE) out.reader_gone = true;
            out.sent = out.queued.size();
        }
        break;
    }
    if (out.sent == out.queued.size()) {
        out.queued.clear();
        out.sent = 0;
    }
}

// Room in the queue's buffer for size more bytes, the buffer held within
// out.limit (the caller has made sure that what is unsent and size fit in
// it): the written front goes when the end would pass the buffer's room,
// and the buffer grows to at most the limit (a string left to itself would
// double past it).
void make_room(ConsoleOutput& out, std::size_t size) {
    std::string& queued = out.queued;
    if (queued.size() + size <= queued.capacity()) return;
    const std::size_t unsent = queued.size() - out.sent;
    if (unsent + size <= queued.capacity()) {
        queued.erase(0, out.sent);
    } else {
        std::string grown;
        grown.reserve(std::min(out.limit, std::max(unsent + size, 2 * queued.capacity())));
        grown.append(queued, out.sent, unsent);
        queued.swap(grown);
    }
    out.sent = 0;
}

}  // namespace

void open_console_output(ConsoleOutput& out, int fd, const std::string& screenshot_path) {
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(out.mutex);
    out.fd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        out.writes = ConsoleWrites::direct;  // writes fail and are dropped, never waited on
        return;
    }
    struct stat shot {};
    if (!screenshot_path.empty() && stat(screenshot_path.c_str(), &shot) == 0 &&
        same_file(st, shot))
        out.suppressed = true;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        out.writes = ConsoleWrites::direct;
        return;
    }
    if (S_ISSOCK(st.st_mode)) {
        out.writes = ConsoleWrites::socket;
        return;
    }
    // O_NONBLOCK on the descriptor itself would also change the open file
    // that the shell and standard error share: open the pipe or terminal
    // again and make only that opening non-blocking.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat again {};
    if (own >= 0 && fstat(own, &again) == 0 && same_file(st, again)) {
        out.fd = own;
        out.own_fd = true;
        out.writes = ConsoleWrites::nonblocking;
        return;
    }
    if (own >= 0) close(own);
    out.writes = ConsoleWrites::by_poll;
}

bool queue_console_text(ConsoleOutput& out, std::string_view text) {
    std::lock_guard<std::mutex> lock(out.mutex);
    if (out.suppressed || out.reader_gone) return false;
    if (out.writes == ConsoleWrites::plain) {
        std::fflush(stdout);  // after whatever stdio still holds
        out.queued.assign(text);
        out.sent = 0;
        for (;;) {
            drain_locked(out);
            if (out.queued.empty()) return true;
            pollfd p{out.fd, POLLOUT, 0};
            poll(&p, 1, -1);  // plain output waits, as stdio would
        }
    }
    if (out.queued.size() - out.sent + text.size() > out.limit) {
        if (!out.warned) {
            out.warned = true;
            std::fputs("warning: standard output is not being read; tables are dropped\n",
                       stderr);
        }
        return false;
    }
    make_room(out, text.size());
    out.queued.append(text);
    drain_locked(out);
    return true;
}

void drain_console_output(ConsoleOutput& out) {
    std::lock_guard<std::mutex> lock(out.mutex);
    if (!out.queued.empty()) drain_locked(out);
}

int console_output_waiting_fd(ConsoleOutput& out) {
    std::lock_guard<std::mutex> lock(out.mutex);
    return out.queued.empty() ? -1 : out.fd;
}

std::size_t console_output_pending(ConsoleOutput& out) {
    std::lock_guard<std::mutex> lock(out.mutex);
    return out.queued.size() - out.sent;
}

void finish_console_output(ConsoleOutput& out) {
    for (;;) {
        int fd = -1;
        {
            std::lock_guard<std::mutex> lock(out.mutex);
            drain_locked(out);
            if (out.queued.empty()) return;
            fd = out.fd;
        }
        // Not under the lock: the worker may still want to drain and end the run.
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    }
}

void console_exit_handler() { finish_console_output(console_output()); }
