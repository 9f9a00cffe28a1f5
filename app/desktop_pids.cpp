/*
 * Finds two process ids over an X connection, the X server's and the window manager's, and keeps
 * both in one process-wide record tied to the display. The server is traced by its socket: the
 * display number gives a path, /proc/net/unix gives the inodes listening on it, and a walk over
 * each process's open files finds a holder. The manager is traced by window properties, and its
 * start time is checked at each call to tell whether the kept answer still holds. A result of 0
 * means none was found.
 */
#include "app/desktop_pids.h"

#include <X11/Xatom.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/proc/proc_read.h"
#include "app/x_client_pid.h"

namespace {

constexpr unsigned long listening_flag = 0x10000;  // __SO_ACCEPTCON in /proc/net/unix

// The two known flags tell "looked and found none" from "not looked yet", since both leave the pid
// 0.
struct DesktopPids {
    Display* display = nullptr;
    bool x_server_known = false;
    int32_t x_server = 0;
    bool manager_known = false;
    Window check = None;
    int32_t manager = 0;
    uint64_t manager_start = 0;  // its start time: a manager gone leaves its check window named
};

DesktopPids& desktop() {
    static DesktopPids pids;
    return pids;
}

std::string read_text(const char* path) {
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[8192];
    // Files in /proc report no useful size, so this reads until end of file; a read error ends it
    // too, keeping what came before.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(fd);
    return text;
}

// Whether an open file of pid (fd_dir is its fd directory) is one of the
// sockets named by their "socket:[inode]" texts.
bool holds_socket(int fd_dir, const std::vector<std::string>& links) {
    // Takes over fd_dir in every case: on success closedir closes it, on failure it is closed
    // here, so the caller must not close it.
    DIR* dir = fdopendir(fd_dir);
    if (dir == nullptr) {
        close(fd_dir);
        return false;
    }
    bool found = false;
    char target[64];
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // readlinkat writes no terminator, hence the byte kept back for it. A longer target is cut
        // to 63 bytes, which cannot match, as a socket's text is at most 29.
        const ssize_t got = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (got <= 0) continue;
        target[got] = '\0';
        for (const std::string& link : links) found = found || link == target;
        if (found) break;
    }
    closedir(dir);
    return found;
}

// A BadWindow from a manager's check window gone meanwhile is expected.
bool x_error_seen = false;
// Xlib's default handler would end the process on such an error; this one only records it.
int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

// The one CARDINAL or WINDOW value of property on window; 0 without one.
unsigned long one_value(Display* display, Window window, Atom property, Atom type) {
    Atom got_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Xlib hands format 32 data over as an array of long, even where long has 64 bits, hence the
    // cast. A property of another type or with no item leaves the value 0.
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &got_type, &format,
                           &count, &after, &data) == Success &&
        got_type == type && format == 32 && count == 1)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data != nullptr) XFree(data);
    return value;
}

// The manager's own _NET_WM_PID on its check window, or else the pid the
// server knows for the client that made it.
int32_t manager_pid_of(Display* display, Window check) {
    // Errors of earlier requests are delivered here, to the previous handler, so they are not
    // taken for this window's.
    XSync(display, False);
    x_error_seen = false;
    XErrorHandler before = XSetErrorHandler(note_x_error);
    unsigned long pid =
        one_value(display, check, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
    XSync(display, False);
    // A check window gone (its manager ended) names no manager.
    if (!x_error_seen && pid == 0) pid = static_cast<unsigned long>(x_client_pid(display, check));
    // Waits for any error still on its way before the previous handler is back, which would
    // otherwise receive it.
    XSync(display, False);
    XSetErrorHandler(before);
    // A value that does not fit a positive int32_t, such as 0xffffffff or a negative pid widened
    // by the cast, counts as none.
    return x_error_seen || pid > 0x7fffffff ? 0 : int32_t(pid);
}

// The start time of pid, 0 when it has none (gone, or pid 0).
uint64_t start_of(int32_t pid) {
    char path[32];
    pid_path(pid, "stat", path);
    ParsedStat stat;
    const int root = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool read = pid > 0 && root >= 0 && read_stat(root, path, stat);
    if (root >= 0) close(root);
    return read ? stat.start_ticks : 0;
}

// Makes the record the display's, forgetting another display's pids.
DesktopPids& desktop_of(Display* display) {
    DesktopPids& pids = desktop();
    if (pids.display != display) pids = DesktopPids{display};
    return pids;
}

}  // namespace

int local_display_number(std::string_view name) {
    // The last colon splits host from number, and reading stops at the screen's dot: "unix:1.0"
    // gives host "unix" and 1, while "box:1" gives -1.
    const size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) return -1;
    const std::string_view host = name.substr(0, colon);
    if (!host.empty() && host != "unix") return -1;
    int number = 0;
    size_t at = colon + 1;
    if (at >= name.size() || name[at] < '0' || name[at] > '9') return -1;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at)
        number = number * 10 + (name[at] - '0');
    return number;
}

std::string listening_socket_inodes(std::string_view text, std::string_view path) {
    std::string inodes;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        // Num: RefCount Protocol Flags Type St Inode Path
        unsigned long flags = 0, inode = 0;
        int consumed = 0;
        // The %n is not counted in the result, so 2 means flags and inode were both read. The
        // heading line is skipped: the F of "Flags" reads as hex, but "St" is then no number for
        // the inode.
        if (std::sscanf(line.c_str(), "%*s %*s %*s %lx %*s %*s %lu %n", &flags, &inode,
                        &consumed) != 2 ||
            consumed == 0)
            continue;
        std::string_view named = std::string_view(line).substr(size_t(consumed));
        while (!named.empty() && (named.back() == ' ' || named.back() == '\r'))
            named.remove_suffix(1);
        // The kernel shows an abstract name with a leading "@", so "@/tmp/.X11-unix/X0" and
        // "/tmp/.X11-unix/X0" both match the plain path.
        if (!named.empty() && named.front() == '@') named.remove_prefix(1);
        if ((flags & listening_flag) == 0 || named != path) continue;
        if (!inodes.empty()) inodes += ' ';
        inodes += std::to_string(inode);
    }
    return inodes;
}

int32_t socket_holder(const std::string& inodes, const char* proc_root) {
    std::vector<std::string> links;
    for (size_t at = 0; at < inodes.size();) {
        size_t end = inodes.find(' ', at);
        if (end == std::string::npos) end = inodes.size();
        // "12 34" becomes "socket:[12]" and "socket:[34]", the form in which the links under fd
        // name a socket.
        links.push_back("socket:[" + inodes.substr(at, end - at) + "]");
        at = end + 1;
    }
    if (links.empty()) return 0;
    const int root = open(proc_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // closedir closes the descriptor its stream was given, so the stream gets a duplicate and root
    // stays open for the openat calls below.
    DIR* listing = root >= 0 ? fdopendir(dup(root)) : nullptr;
    std::vector<ListedPid> pids;
    if (listing != nullptr) {
        list_pids(listing, pids);
        closedir(listing);
    }
    int32_t holder = 0;
    for (const ListedPid& listed : pids) {
        char path[32];
        pid_path(listed.pid, "fd", path);
        // A process that has ended, or whose fd directory this user may not open, is passed over.
        const int fd_dir = openat(root, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_dir >= 0 && holds_socket(fd_dir, links)) {
            holder = listed.pid;
            break;
        }
    }
    if (root >= 0) close(root);
    return holder;
}

int32_t x_server_pid(Display* display) {
    DesktopPids& pids = desktop_of(display);
    if (pids.x_server_known) return pids.x_server;
    // Set before the search, so a failed one is kept as 0 and the walk over /proc is not repeated.
    pids.x_server_known = true;
    const int number = local_display_number(DisplayString(display));
    if (number < 0) return pids.x_server = 0;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    pids.x_server = socket_holder(listening_socket_inodes(read_text("/proc/net/unix"), path));
    return pids.x_server;
}

int32_t window_manager_pid(Display* display) {
    DesktopPids& pids = desktop_of(display);
    const Window check =
        Window(one_value(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW));
    // A manager gone gives start time 0, and a reused pid a different one, so either leads to a
    // new search. With none found, 0 equals 0 and the answer stands until the check window
    // changes.
    if (pids.manager_known && check == pids.check && start_of(pids.manager) == pids.manager_start)
        return pids.manager;
    pids.manager_known = true;
    pids.check = check;
    pids.manager = check == None ? 0 : manager_pid_of(display, check);
    pids.manager_start = start_of(pids.manager);
    return pids.manager;
}

// The record is matched by the Display pointer alone, and a new connection may get a closed one's
// address, so this must run between the two.
void forget_desktop_pids() { desktop() = DesktopPids{}; }
