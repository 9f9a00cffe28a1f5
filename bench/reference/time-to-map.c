/*
 * time-to-map - milliseconds from the exec of an X client to the MapNotify of
 * its top-level window.
 *
 * usage: time-to-map [-t SECONDS] [-w MS] [-m] NAME -- COMMAND [ARG...]
 *   Watches the root window for the mapping of its children, then starts
 *   COMMAND (its standard output to /dev/null) in a process group of its own,
 *   noting the monotonic clock just before the exec. The first top-level
 *   window mapped whose WM_NAME, _NET_WM_NAME or WM_CLASS contains NAME (""
 *   or "*" takes any) ends the wait; a window mapped before it is named
 *   counts from its map once the name arrives. Under a reparenting window
 *   manager the frame's own children are looked at as well.
 *   Prints one line on standard output, the milliseconds with 3 decimals;
 *   with -m, "MS hwm_kib=N rss_kib=N" from the client's /proc/<pid>/status.
 *   -w MS waits that long after the map (the first paint) before the memory
 *   is read; -t gives up after SECONDS (30 by default).
 *   The client then gets SIGTERM (SIGKILL 2 s later) and is reaped, and so
 *   is what is left of its group.
 *   Exit status: 0 measured, 1 X or system error, 2 usage, 3 timed out,
 *   4 the client ended before its window was mapped.
 *
 * build: cc -O2 -o time-to-map time-to-map.c -lX11
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

/* A window may be gone between its event and the questions asked about it. */
static int ignore_errors(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

static const char *wanted;
static Atom net_wm_name, utf8_string;

static int holds(const char *text)
{
    return text && strstr(text, wanted) != NULL;
}

static int named(Display *display, Window w)
{
    if (wanted[0] == '\0' || strcmp(wanted, "*") == 0)
        return 1;
    int found = 0;
    char *name = NULL;
    if (XFetchName(display, w, &name) && name) {
        found = holds(name);
        XFree(name);
    }
    if (!found) {
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char *value = NULL;
        if (XGetWindowProperty(display, w, net_wm_name, 0, 1024, False, utf8_string, &type,
                               &format, &items, &left, &value) == Success &&
            value) {
            found = holds((const char *)value);
            XFree(value);
        }
    }
    if (!found) {
        XClassHint hint = {NULL, NULL};
        if (XGetClassHint(display, w, &hint)) {
            found = holds(hint.res_name) || holds(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    return found;
}

/* The window, or one of its children when it is a window manager's frame. */
static int top_level_named(Display *display, Window w)
{
    if (named(display, w))
        return 1;
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    int found = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; i++)
            found = named(display, children[i]);
        if (children)
            XFree(children);
    }
    return found;
}

static void memory(pid_t pid, long *hwm, long *rss)
{
    char path[64], line[256];
    *hwm = *rss = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "re");
    if (!f)
        return;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "VmHWM:", 6) == 0)
            *hwm = strtol(line + 6, NULL, 10);
        else if (strncmp(line, "VmRSS:", 6) == 0)
            *rss = strtol(line + 6, NULL, 10);
    }
    fclose(f);
}

/* SIGTERM to the client by its PID, SIGKILL if it has not ended in 2 s;
 * then SIGKILL to whatever it left in its group (whose id is its PID). */
static void stop(pid_t pid)
{
    int status;
    kill(pid, SIGTERM);
    int ended = 0;
    for (int i = 0; i < 200 && !ended; i++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            usleep(10000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    kill(-pid, SIGKILL);
}

enum { watched_max = 256 };

int main(int argc, char **argv)
{
    double timeout = 30;
    long wait_ms = 0;
    int with_memory = 0;
    int i = 1;
    for (; i < argc; i++) {
        if (strcmp(argv[i], "-t") == 0 && i + 1 < argc)
            timeout = atof(argv[++i]);
        else if (strcmp(argv[i], "-w") == 0 && i + 1 < argc)
            wait_ms = atol(argv[++i]);
        else if (strcmp(argv[i], "-m") == 0)
            with_memory = 1;
        else
            break;
    }
    if (i + 2 >= argc || strcmp(argv[i + 1], "--") != 0) {
        fputs("usage: time-to-map [-t SECONDS] [-w MS] [-m] NAME -- COMMAND [ARG...]\n", stderr);
        return 2;
    }
    wanted = argv[i];
    char **command = argv + i + 2;

    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "time-to-map: cannot open display %s\n", XDisplayName(NULL));
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    utf8_string = XInternAtom(display, "UTF8_STRING", False);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False); /* watching before the client can map anything */

    /* The client's exec time, written by the child just before it execs. */
    double *exec_time = mmap(NULL, sizeof *exec_time, PROT_READ | PROT_WRITE,
                             MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (exec_time == MAP_FAILED) {
        perror("time-to-map");
        return 1;
    }
    *exec_time = 0;
    const double started = now();
    pid_t pid = fork();
    if (pid < 0) {
        perror("time-to-map: fork");
        return 1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
        *exec_time = now();
        execvp(command[0], command);
        fprintf(stderr, "time-to-map: %s: %s\n", command[0], strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);

    /* Top-level windows mapped without the name yet, and when they were. */
    Window watched[watched_max];
    double mapped_at[watched_max];
    int watching = 0;

    Window found = 0;
    double found_at = 0;
    int result = 0;
    while (!found) {
        while (!found && XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            const double t = now();
            if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect) {
                const Window w = e.xmap.window;
                if (top_level_named(display, w)) {
                    found = w;
                    found_at = t;
                } else if (watching < watched_max) {
                    XSelectInput(display, w, PropertyChangeMask | StructureNotifyMask);
                    watched[watching] = w;
                    mapped_at[watching++] = t;
                    if (named(display, w)) { /* named between the map and the select */
                        found = w;
                        found_at = t;
                    }
                }
            } else if (e.type == PropertyNotify) {
                for (int k = 0; k < watching && !found; k++)
                    if (watched[k] == e.xproperty.window && named(display, watched[k])) {
                        found = watched[k];
                        found_at = mapped_at[k];
                    }
            } else if (e.type == UnmapNotify || e.type == DestroyNotify) {
                const Window w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
                for (int k = 0; k < watching; k++)
                    if (watched[k] == w) {
                        watched[k] = watched[--watching];
                        mapped_at[k] = mapped_at[watching];
                        break;
                    }
            }
        }
        if (found)
            break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "time-to-map: %s ended before a window \"%s\" was mapped\n",
                    command[0], wanted);
            kill(-pid, SIGKILL);
            return 4;
        }
        const double left = started + timeout - now();
        if (left <= 0) {
            fprintf(stderr, "time-to-map: no window \"%s\" after %.1f s\n", wanted, timeout);
            result = 3;
            break;
        }
        /* At least every 50 ms, to notice a client that has ended. */
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        const int ms = (int)(left * 1000) + 1;
        poll(&p, 1, ms < 50 ? ms : 50);
    }
    if (found) {
        const double exec_at = *exec_time > 0 ? *exec_time : started;
        if (wait_ms > 0)
            usleep((useconds_t)wait_ms * 1000);
        if (with_memory) {
            long hwm, rss;
            memory(pid, &hwm, &rss);
            printf("%.3f hwm_kib=%ld rss_kib=%ld\n", (found_at - exec_at) * 1000, hwm, rss);
        } else {
            printf("%.3f\n", (found_at - exec_at) * 1000);
        }
        fflush(stdout);
    }
    stop(pid);
    XCloseDisplay(display);
    return result;
}
