// The graytop window as a whole: exec to the first full frame, one full
// frame (flat look, warm caches), and a click on "Refresh" to the end of
// its frames. Counters give X requests and reply round trips per frame.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/event_dispatch.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/proc/snapshot.h"
#include "toolkit/widgets/focus.h"
#include "bench_children.h"
#include "bench_xserver.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "support/quiet_stdout.h"
#include "support/replies.h"

namespace {

// The record the snapshots here fill, reused as the window reuses its own.
ProcessSnapshot& benchSnapshot() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// This process's CPU time: the client's share of a frame.
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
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

// The graytop window in this process, opened as main opens it and drawn once.
bool windowReady() {
    static bool ready = [] {
        Display* d = benchDisplay();
        if (d == nullptr) return false;
        open_main_window(d, CommonOptions{});
        bind_main_window_actions();
        std::string message;
        if (!collect_processes(benchSnapshot(), message)) return false;
        publish_rows(benchSnapshot(), 10, "live");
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
    // Control first: the probe must see the two replies of this call.
    const long controlReplies = repliesDuring(d, main_window().window, [&] {
        XWindowAttributes attributes;
        XGetWindowAttributes(d, main_window().window, &attributes);
    });
    const long frameReplies = repliesDuring(d, main_window().window, [] { redraw_all(); });
    const unsigned long firstRequest = NextRequest(d);
    for (auto _ : state) {
        redraw_all();
        XSync(d, False);  // the frame is done at the server
    }
    const double frames = double(state.iterations());
    // Each iteration's XSync is one request of the loop's, not the frame's.
    state.counters["requests/frame"] = double(NextRequest(d) - firstRequest) / frames - 1.0;
    state.counters["replies/frame"] = double(frameReplies);
    state.counters["replies/XGetWindowAttributes"] = double(controlReplies);
    if (controlReplies != 2) state.SkipWithError("the RECORD probe does not see replies");
}
BENCHMARK(BM_RedrawAllFlat)->Unit(benchmark::kMicrosecond);

// The full frame of BM_RedrawAllFlat drawn in the ISO 8859-1 font the window
// used before its texts were drawn from ISO 10646 fonts (arg 0), in the
// window's own font (arg 2), and in that font with every COMMAND cell beyond
// Latin-1 (arg 1): Greek
// from the font, CJK from its companion, each run one XDrawString16. Their
// ratio to each other in one run is what wide text costs a frame.
void BM_RedrawAllWideText(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    Style& style = m.style_list.styles.at(0);
    XFontStruct* const own = style.font;
    ListView& view = *m.list_view;
    const auto savedRows = view.rows;
    if (state.range(0) == 0) {
        style.font = loadFont(d, "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1");
        if (style.font == nullptr) {
            style.font = own;
            state.SkipWithError("no ISO 8859-1 font");
            return;
        }
    } else if (state.range(0) == 1) {
        const char* names[] = {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xce\xa9mega",
                               "\xce\xa9 \xe6\x97\xa5\xe6\x9c\xac daemon"};
        for (size_t i = 0; i < view.rows.size(); ++i)
            if (!view.rows[i].empty()) view.rows[i].back() = names[i % 3];
    }
    redraw_all();
    XSync(d, False);
    for (auto _ : state) {
        redraw_all();
        XSync(d, False);
    }
    style.font = own;
    view.rows = savedRows;
    redraw_all();
    XSync(d, False);
}
BENCHMARK(BM_RedrawAllWideText)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

// The window built again at a scale and a size, as main builds it, with the
// rows of the last snapshot; the caller draws.
void rebuildAt(double scale, int width, int height) {
    MainWindow& m = main_window();
    applyScale(scale);
    XResizeWindow(m.display, m.window, unsigned(width), unsigned(height));
    XSync(m.display, False);
    m.width = width;
    m.height = height;
    build_main_window();
    bind_main_window_actions();
    publish_rows(benchSnapshot(), 10, "live");
    pump(m.display);
}

// One full frame at scale 2 at 1920x1360 (its default size there), beside
// the frame at scale 1 at 960x680 of BM_RedrawAllFlat in the same run.
void BM_RedrawAllAtScale2(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    Display* d = main_window().display;
    rebuildAt(2.0, 1920, 1360);
    redraw_all();
    XSync(d, False);
    for (auto _ : state) {
        redraw_all();
        XSync(d, False);
    }
    state.counters["font_height"] = double(main_window().style_list.styles.at(0).font->ascent +
                                           main_window().style_list.styles.at(0).font->descent);
    rebuildAt(1.0, 960, 680);
}
BENCHMARK(BM_RedrawAllAtScale2)->Unit(benchmark::kMicrosecond);

// The rows of the last snapshot as the next one shows them: every process a
// second older than at the one before, so that every age cell reads as it
// never did.
const ProcessSnapshot& nextSnapshot() {
    static ProcessSnapshot next = benchSnapshot();
    for (ProcessInfo& p : next.rows) p.age += 1;
    fill_age_texts(next.rows);
    return next;
}

// A full frame at scale 2 (1920x1360, its text the outline face's, drawn
// through Xft) against one at scale 1 (960x680, the fixed fonts), in blocks
// of ten frames taken in turn, so that drift of the server or the machine
// hits both alike; the window is built again for each block, outside the
// time. Arg 0: the same frame again; arg 1: before each frame (outside its
// time) the rows change as a new snapshot changes them, every age a second
// on; arg 2: the same, drawn as the app draws a frame after a live snapshot
// (redraw_changed). Counters: microseconds a frame at each scale, finished
// at the server (_us) and of this process's CPU (_cpu_us, what the toolkit
// spends on the client), their ratios (scale2_over_scale1,
// cpu_scale2_over_scale1: the client's at most 1.5), requests a frame at
// each and the replies a warm frame at 2 waits for.
void BM_RedrawAllScale2OverScale1(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    Display* d = main_window().display;
    const bool rowsChange = state.range(0) >= 1;
    void (*const frame)() = state.range(0) == 2 ? redraw_changed : redraw_all;
    struct Side {
        double scale;
        int width, height;
        double seconds = 0, cpu = 0, requests = 0, frames = 0;
    } sides[] = {{1.0, 960, 680}, {2.0, 1920, 1360}};
    constexpr int block = 10;
    for (auto _ : state) {
        double spent = 0;
        for (Side& side : sides) {
            rebuildAt(side.scale, side.width, side.height);
            redraw_all();  // warm: the faces' glyphs are on the server
            XSync(d, False);
            for (int i = 0; i < block; ++i) {
                if (rowsChange) publish_rows(nextSnapshot(), 10, "live");
                const unsigned long first = NextRequest(d);
                const double t0 = seconds(), c0 = cpuSeconds();
                frame();
                XSync(d, False);
                const double t = seconds() - t0;
                spent += t;
                side.seconds += t;
                side.cpu += cpuSeconds() - c0;
                // The XSync is the loop's request, not the frame's.
                side.requests += double(NextRequest(d) - first) - 1;
            }
            side.frames += block;
        }
        state.SetIterationTime(spent);
    }
    publish_rows(benchSnapshot(), 10, "live");
    rebuildAt(2.0, 1920, 1360);
    redraw_all();
    XSync(d, False);
    const long replies = repliesDuring(d, main_window().window, [] { redraw_all(); });
    rebuildAt(1.0, 960, 680);
    const Side& one = sides[0];
    const Side& two = sides[1];
    state.counters["scale1_us"] = one.seconds / one.frames * 1e6;
    state.counters["scale2_us"] = two.seconds / two.frames * 1e6;
    state.counters["scale2_over_scale1"] =
        one.seconds > 0 ? (two.seconds / two.frames) / (one.seconds / one.frames) : 0;
    state.counters["scale1_cpu_us"] = one.cpu / one.frames * 1e6;
    state.counters["scale2_cpu_us"] = two.cpu / two.frames * 1e6;
    state.counters["cpu_scale2_over_scale1"] = one.cpu > 0 ? two.cpu / one.cpu : 0;
    state.counters["scale1_requests/frame"] = one.requests / one.frames;
    state.counters["scale2_requests/frame"] = two.requests / two.frames;
    state.counters["scale2_replies/frame"] = double(replies);
}
BENCHMARK(BM_RedrawAllScale2OverScale1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One full frame with the "Top:" entry focused and holding range(0) bytes,
// written straight into its text (past maxLength, as no key could): the
// entry measures its text in one pass, so 4096 bytes cost at most a small
// multiple of 20.
void BM_RedrawAllWithEntryText(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    Entry& entry = *m.top_entry;
    const std::string saved = entry.base.text;
    entry.base.text.assign(size_t(state.range(0)), '7');
    entry.base.focused = true;
    entry.caret = entry.anchor = int(entry.base.text.size());
    ensureCaretVisible(entry);
    redraw_all();
    XSync(d, False);
    for (auto _ : state) {
        redraw_all();
        XSync(d, False);
    }
    entry.base.focused = false;
    setText(entry, saved);
    redraw_all();
    XSync(d, False);
}
BENCHMARK(BM_RedrawAllWithEntryText)->Arg(20)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Resizes the bench window and hands its events to the event dispatch, as
// the app's loop would: the ConfigureNotify lays out and draws the frame.
void resizeTo(Display* d, int width, int height) {
    XResizeWindow(d, main_window().window, unsigned(width), unsigned(height));
    XSync(d, False);
    pump(d);
}

// One full frame at 7680x4320 (the bench screen is as large),
// beside the default-size frame of BM_RedrawAllFlat in the same run.
void BM_RedrawAllAt7680x4320(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    Display* d = main_window().display;
    resizeTo(d, 7680, 4320);
    redraw_all();
    XSync(d, False);
    for (auto _ : state) {
        redraw_all();
        XSync(d, False);
    }
    state.counters["list_rows_shown"] = double(visibleReportRows(*main_window().list_view));
    resizeTo(d, 960, 680);
}
BENCHMARK(BM_RedrawAllAt7680x4320)->Unit(benchmark::kMicrosecond);

// A resize to 1600x1000 and back, through the event dispatch: one frame each way.
void BM_ResizeTo1600x1000AndBack(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    const unsigned long frames = m.frames_drawn;
    for (auto _ : state) {
        resizeTo(d, 1600, 1000);
        resizeTo(d, 960, 680);
    }
    state.counters["frames/resize"] =
        double(m.frames_drawn - frames) / double(2 * state.iterations());
}
BENCHMARK(BM_ResizeTo1600x1000AndBack)->Unit(benchmark::kMicrosecond);

// One wheel step over a list of 100 rows through the event dispatch, down and
// up in turn: the requests of its frame and the replies it waits for.
void BM_WheelStep(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    ListView& list = *m.list_view;
    const auto saved = list.rows;
    list.rows.clear();
    for (int i = 0; i < 100; ++i)
        list.rows.push_back({std::to_string(1000 + i), "2026-12-01 12:00:00", "6d 23h 11m",
                             "/usr/sbin/some-daemon --with-arguments " + std::to_string(i)});
    list.topRow = 0;
    redraw_all();
    XSync(d, False);
    XEvent wheel{};
    wheel.xbutton.type = ButtonPress;
    wheel.xbutton.window = m.window;
    wheel.xbutton.x = 400;
    wheel.xbutton.y = 300;
    const unsigned long frames = m.frames_drawn;
    const unsigned long first = NextRequest(d);
    long steps = 0;
    for (auto _ : state) {
        wheel.xbutton.button = (steps++ & 1) == 0 ? Button5 : Button4;
        handle_event(wheel, None);
        XSync(d, False);
    }
    const double n = double(state.iterations());
    const unsigned long end = NextRequest(d);
    const unsigned long framesDrawn = m.frames_drawn - frames;
    wheel.xbutton.button = Button5;
    const long replies = repliesDuring(d, m.window, [&] { handle_event(wheel, None); });
    // Each iteration's XSync is one request of the loop's, not the step's.
    state.counters["requests/step"] = double(end - first) / n - 1.0;
    state.counters["frames/step"] = double(framesDrawn) / n;
    state.counters["replies/step"] = double(replies);
    list.rows = saved;
    list.topRow = 0;
    redraw_all();
    XSync(d, False);
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMicrosecond);

// ButtonPress and ButtonRelease on "Refresh" through the event dispatch: the
// armed frame, the snapshot of /proc with its console table (to /dev/null)
// and the two frames after it.
void BM_RefreshClick(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    QuietStdout quiet = quietStdout();
    const unsigned long framesBefore = m.frames_drawn;
    for (auto _ : state) {
        clickRefresh();
        XSync(d, False);
    }
    const unsigned long framesAfter = m.frames_drawn;
    const long clickReplies = repliesDuring(d, main_window().window, clickRefresh);
    restoreStdout(quiet);
    state.counters["frames/click"] =
        double(framesAfter - framesBefore) / double(state.iterations());
    state.counters["replies/click"] = double(clickReplies);
    state.counters["processes"] = double(shown_snapshot().rows.size());
}
BENCHMARK(BM_RefreshClick)->Unit(benchmark::kMicrosecond);

// A key in the "Filter:" entry through the event dispatch to its finished
// frame at the server, with range(0) extra processes: the entry's edit, the
// last snapshot filtered again (no new one), the list, the lines and the
// frame. Keys alternate between typing "e" after "sl" and erasing it. The
// reference is the default frame (filter hidden, unfiltered list), timed in
// the same run before and after: default_frame_us, and key/default_frame.
void BM_FilterKeyToFrame(benchmark::State& state) {
    if (!windowReady()) {
        state.SkipWithError("no X server or no window");
        return;
    }
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (!idleChildrenStarted(state, extra)) return;
    MainWindow& m = main_window();
    Display* d = m.display;
    QuietStdout quiet = quietStdout();
    take_live_snapshot();
    restoreStdout(quiet);
    const size_t processes = shown_snapshot().counts.processes;

    auto time_default_frames = [&] {
        const int n = 50;
        const double start = seconds();
        for (int i = 0; i < n; ++i) {
            redraw_all();
            XSync(d, False);
        }
        return (seconds() - start) / n;
    };
    redraw_all();
    XSync(d, False);
    const double default_before = time_default_frames();

    show_filter_entry();
    Entry& entry = *m.filter_entry;
    setFocus(focus_order(m), &entry.base);
    setText(entry, "sl");
    set_filter_text("sl");  // the first filtering reads every command line once
    XSync(d, False);

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = d;
    key.xkey.window = m.window;
    key.xkey.root = DefaultRootWindow(d);
    key.xkey.same_screen = True;
    const KeyCode letter = XKeysymToKeycode(d, XK_e);
    const KeyCode erase = XKeysymToKeycode(d, XK_BackSpace);
    const unsigned long frames = m.frames_drawn;
    long keys = 0;
    const double start = seconds();
    for (auto _ : state) {
        key.xkey.keycode = (keys++ & 1) == 0 ? letter : erase;
        handle_event(key, None);
        XSync(d, False);
    }
    const double n = double(state.iterations());
    const double per_key = (seconds() - start) / n;
    const double framesPerKey = double(m.frames_drawn - frames) / n;

    // Back to the default window for the reference's second half.
    hide_filter_entry();
    setFocus(focus_order(m), &m.list_view->base);
    redraw_all();
    XSync(d, False);
    const double default_frame = (default_before + time_default_frames()) / 2;
    state.counters["frames/key"] = framesPerKey;
    state.counters["default_frame_us"] = default_frame * 1e6;
    state.counters["key_us"] = per_key * 1e6;
    state.counters["key/default_frame"] = per_key / default_frame;
    state.counters["processes"] = double(processes);
}
BENCHMARK(BM_FilterKeyToFrame)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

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
        while (window == 0 && seconds() - start < 10.0) {
            if (XPending(d) == 0) {
                pollfd p{ConnectionNumber(d), POLLIN, 0};
                poll(&p, 1, 100);
                continue;
            }
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root) window = e.xmap.window;
        }
        if (window == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("no window within 10 s");
            break;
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
BENCHMARK(BM_ExecToFirstFullFrame)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
