// The graytop window as a whole: exec to the first full frame, one full
// frame (flat look, warm caches), and a click on "Refresh" to the end of
// its frames. Counters give X requests and reply round trips per frame.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/actions.h"
#include "app/event_table.h"
#include "app/main_window.h"
#include "app/process_table.h"
#include "bench_xserver.h"
#include "toolkit/snapshot.h"

// Every request that waits for its reply passes here (libX11 calls it through
// its PLT, so this definition takes its place); the count is the number of
// round trips. The reply is passed on untouched, so its type stays opaque.
namespace {
long replyCount = 0;
}
extern "C" Status _XReply(Display* display, void* reply, int extra, Bool discard) {
    using Real = Status (*)(Display*, void*, int, Bool);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_XReply"));
    ++replyCount;
    return real(display, reply, extra, discard);
}

namespace {

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Hands every event the server has sent until it falls quiet to the window.
void pump(Display* d) {
    for (;;) {
        XSync(d, False);
        if (XPending(d) == 0) return;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            handle_event(e, None);
        }
    }
}

// The graytop window in this process, shown and drawn once as main does it.
bool windowReady() {
    static bool ready = [] {
        Display* d = benchDisplay();
        if (d == nullptr) return false;
        MainWindow& m = main_window();
        m.display = d;
        m.screen = DefaultScreen(d);
        m.gc = DefaultGC(d, m.screen);
        m.window = XCreateSimpleWindow(d, RootWindow(d, m.screen), 20, 20, 960, 680, 1,
                                       BlackPixel(d, m.screen), WhitePixel(d, m.screen));
        XSelectInput(d, m.window,
                     KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         ExposureMask | StructureNotifyMask);
        XMapWindow(d, m.window);
        build_main_window();
        m.refresh_button->onClick = [] { take_live_snapshot(); };
        std::string message;
        if (!collect_processes(message)) return false;
        publish_rows(10, "live");
        pump(d);  // the first Expose: a full frame and the first snapshot
        return windowSnapshot().valid;
    }();
    return ready;
}

void BM_RedrawAllFlat(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    Display* d = main_window().display;
    redraw_all();  // warm every cache
    XSync(d, False);
    const unsigned long firstRequest = NextRequest(d);
    long replies = 0;
    for (auto _ : state) {
        const long before = replyCount;
        redraw_all();
        replies += replyCount - before;
        XSync(d, False);  // the frame is done at the server
    }
    const double frames = double(state.iterations());
    // Each iteration's XSync is one request of the loop's, not the frame's.
    state.counters["requests/frame"] = double(NextRequest(d) - firstRequest) / frames - 1.0;
    state.counters["replies/frame"] = double(replies) / frames;
    const long before = replyCount;
    XWindowAttributes attributes;
    XGetWindowAttributes(d, main_window().window, &attributes);
    state.counters["replies/XGetWindowAttributes"] = double(replyCount - before);
}
BENCHMARK(BM_RedrawAllFlat)->Unit(benchmark::kMicrosecond);

// ButtonPress and ButtonRelease on "Refresh" through the event table: the
// armed frame, the snapshot of /proc with its console table (to /dev/null)
// and the two frames after it.
void BM_RefreshClick(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = m.window;
    press.xbutton.x = 210;
    press.xbutton.y = 562;
    press.xbutton.button = Button1;
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    const unsigned long framesBefore = m.frames_drawn;
    for (auto _ : state) {
        handle_event(press, None);
        handle_event(release, None);
        XSync(d, False);
    }
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    close(devnull);
    state.counters["frames/click"] = double(m.frames_drawn - framesBefore) /
                                     double(state.iterations());
    state.counters["processes"] = double(process_table().size());
}
BENCHMARK(BM_RefreshClick)->Unit(benchmark::kMicrosecond);

// fork, exec graytop, and wait until the summary line (drawn last in a frame)
// shows in its window.
void BM_ExecToFirstFullFrame(benchmark::State& state) {
    Display* bench = benchDisplay();
    const char* exe = GRAYTOP_EXE;
    if (bench == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    const std::string name = DisplayString(bench);
    Display* d = XOpenDisplay(name.c_str());
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    double mapTotal = 0.0;
    for (auto _ : state) {
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
        }
        const double start = seconds();
        const pid_t pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            setenv("DISPLAY", name.c_str(), 1);
            execl(exe, exe, static_cast<char*>(nullptr));
            _exit(127);
        }
        Window window = 0;
        while (window == 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root) window = e.xmap.window;
        }
        mapTotal += seconds() - start;
        bool drawn = false;
        while (!drawn && seconds() - start < 10.0) {
            XImage* image = XGetImage(d, window, 20, 600, 400, 28, AllPlanes, ZPixmap);
            if (image == nullptr) break;
            for (int y = 0; y < 28 && !drawn; ++y)
                for (int x = 0; x < 400 && !drawn; ++x)
                    drawn = (XGetPixel(image, x, y) & 0xffffff) != 0xffffff;
            XDestroyImage(image);
        }
        state.SetIterationTime(seconds() - start);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (!drawn) {
            state.SkipWithError("no frame within 10 s");
            break;
        }
    }
    state.counters["ms_to_map"] = 1000.0 * mapTotal / double(state.iterations());
    XCloseDisplay(d);
}
BENCHMARK(BM_ExecToFirstFullFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
