// The whole graytop frame in a theme: drawn with the rounded look, drawn
// flat, and the bare cost of the X requests its soft boxes make (geometry,
// read-back and put of each box's image area), all in the same run.
//
// One process can measure both looks: the theme picks the colours when the
// widgets are built, and the look is asked for (roundedActive) at every
// draw, while no widget keeps anything that depends on it. So a frame drawn
// with roundedLook().enabled switched off is the frame VELLUMTK_ROUNDED=off
// gives: the theme's colours, drawn flat.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/event_dispatch.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/proc/console_table.h"
#include "app/proc/snapshot.h"
#include "bench_xserver.h"
#include "shell/themes.h"
#include "toolkit/frame_paint.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "toolkit/soft_box.h"
#include "toolkit/theme.h"
#include "support/quiet_stdout.h"
#include "support/replies.h"

namespace {

// The record the snapshots here fill, reused as the window reuses its own.
ProcessSnapshot& benchSnapshot() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

// ---- The soft boxes of one frame ------------------------------------------------------

// Every box the frame hands to the soft box renderer: the four list header
// cells (raised), the entry (filled, half shadow) and the two buttons.
struct FrameSoftBox {
    int x0, y0, x1, y1;
    int radius;          // the 480-wide header cell takes the large factor, cut to 19 / 2
    double shadowScale;  // 0.5 for a filled box, 1.0 for raised boxes and buttons
};
// clang-format off
constexpr FrameSoftBox frameSoftBoxes[] = {
    {22, 71, 112, 90, 8, 1.0},   {112, 71, 302, 90, 8, 1.0}, {302, 71, 442, 90, 8, 1.0},
    {442, 71, 922, 90, 9, 1.0},  {75, 545, 135, 579, 8, 0.5}, {150, 545, 270, 579, 8, 1.0},
    {290, 545, 470, 579, 8, 1.0},
};
// clang-format on

// The nord "default" style's soft colours: surface #3b4252 lightened by 7 %
// and darkened by 5 %, edged in the foreground.
constexpr Rgb nordTop{73, 79, 94};
constexpr Rgb nordBottom{56, 63, 78};
constexpr Rgb nordForeground{236, 239, 244};
constexpr int shadowMargin = 24;  // |offset 6| + blur 16 + 2
constexpr int windowWidth = 960, windowHeight = 680;

// ---- The themed window -------------------------------------------------------------------

// The theme, the look and the window are process-wide, and other benchmarks
// of this binary use them too: each benchmark here sets them up and puts the
// previous ones back when it ends.
struct ThemedWindow {
    const Theme* savedTheme = nullptr;
    RoundedLook savedLook;
    MainWindow savedWindow;
    bool ready = false;
    std::string problem;

    ThemedWindow() {
        Display* d = benchDisplay();
        if (d == nullptr) {
            problem = "no X server";
            return;
        }
        savedTheme = toolkit_theme;
        savedLook = roundedLook();
        MainWindow& m = main_window();
        savedWindow = std::move(m);
        m = MainWindow{};

        toolkit_theme = &builtin_themes[*find_theme("nord")];
        apply_rounded_look(toolkit_theme);
        if (!roundedActive()) {
            problem = "rounded look off (VELLUMTK_ROUNDED?)";
            return;
        }
        // Opened as main opens it with the theme chosen: the theme's background,
        // wholly on the screen and above the other windows of the bench, so
        // that the soft boxes read back what it shows.
        CommonOptions options;
        options.theme = toolkit_theme;
        open_main_window(d, options);
        XSync(d, False);
        std::string message;
        if (collect_processes(benchSnapshot(), message))
            publish_rows(benchSnapshot(), 10, "live");

        // The first frame rasterises the images; then every box above must be
        // in the cache, and no other image may have been made.
        const unsigned long rastered = softBoxRasterCount();
        redraw_all();
        XSync(d, False);
        for (const FrameSoftBox& b : frameSoftBoxes) {
            SoftBoxParams key = softBoxParams(b.x1 - b.x0, b.y1 - b.y0, b.radius, nordTop,
                                              nordBottom, nordForeground, b.shadowScale, nullptr);
            if (!softBoxCacheHolds(key)) problem = "a listed soft box was not drawn";
        }
        if (softBoxRasterCount() - rastered > std::size(frameSoftBoxes))
            problem = "the frame draws soft boxes that are not listed";
        ready = problem.empty();
    }

    ~ThemedWindow() {
        MainWindow& m = main_window();
        if (m.window != 0) {
            XDestroyWindow(m.display, m.window);
            XSync(m.display, False);
        }
        if (benchDisplay() == nullptr) return;
        m = std::move(savedWindow);
        roundedLook() = savedLook;
        toolkit_theme = savedTheme;
    }
};

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One frame, finished at the server.
void themedFrame(Display* d, bool rounded) {
    roundedLook().enabled = rounded;
    redraw_all();
    XSync(d, False);
}

// The three requests each soft box makes, over the same clipped image area,
// with nothing rasterised or composed; finished at the server.
struct BareRequests {
    Display* display;
    Window window;
    GC gc;
    std::vector<std::uint32_t> pixels;
    XImage* put = nullptr;
};

BareRequests makeBareRequests(Display* d, Window window, GC gc) {
    BareRequests r{d, window, gc, {}, nullptr};
    const int screen = DefaultScreen(d);
    r.pixels.assign(std::size_t(windowWidth) * windowHeight, 0x3b4252u);
    r.put =
        XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                     reinterpret_cast<char*>(r.pixels.data()), windowWidth, windowHeight, 32, 0);
    return r;
}

void dropBareRequests(BareRequests& r) {
    if (r.put == nullptr) return;
    r.put->data = nullptr;  // the vector owns the pixels
    XDestroyImage(r.put);
    r.put = nullptr;
}

void softBoxRequests(BareRequests& r) {
    for (const FrameSoftBox& b : frameSoftBoxes) {
        const int left = std::max(b.x0 - shadowMargin, 0);
        const int top = std::max(b.y0 - shadowMargin, 0);
        const int right = std::min(windowWidth, b.x1 + shadowMargin);
        const int bottom = std::min(windowHeight, b.y1 + shadowMargin);
        Window root;
        int x, y;
        unsigned w, h, border, depth;
        XGetGeometry(r.display, r.window, &root, &x, &y, &w, &h, &border, &depth);
        XImage* under = XGetImage(r.display, r.window, left, top, unsigned(right - left),
                                  unsigned(bottom - top), AllPlanes, ZPixmap);
        benchmark::DoNotOptimize(under);
        if (under != nullptr) XDestroyImage(under);
        XPutImage(r.display, r.window, r.gc, r.put, 0, 0, left, top, unsigned(right - left),
                  unsigned(bottom - top));
    }
    XSync(r.display, False);
}

// ---- Benchmarks -----------------------------------------------------------------------------

void frameBenchmark(benchmark::State& state, bool rounded) {
    ThemedWindow themed;
    if (!themed.ready) {
        state.SkipWithError(themed.problem.c_str());
        return;
    }
    Display* d = main_window().display;
    themedFrame(d, rounded);  // warm the caches for this look
    const unsigned long firstRequest = NextRequest(d);
    for (auto _ : state) themedFrame(d, rounded);
    // Each frame's XSync is the loop's request, not the frame's.
    state.counters["requests/frame"] =
        double(NextRequest(d) - firstRequest) / double(state.iterations()) - 1.0;
}

void BM_ThemedFrameRounded(benchmark::State& state) { frameBenchmark(state, true); }
BENCHMARK(BM_ThemedFrameRounded)->Unit(benchmark::kMicrosecond);

void BM_ThemedFrameFlat(benchmark::State& state) { frameBenchmark(state, false); }
BENCHMARK(BM_ThemedFrameFlat)->Unit(benchmark::kMicrosecond);

void BM_ThemedFrameSoftBoxRequests(benchmark::State& state) {
    ThemedWindow themed;
    if (!themed.ready) {
        state.SkipWithError(themed.problem.c_str());
        return;
    }
    MainWindow& m = main_window();
    BareRequests bare = makeBareRequests(m.display, m.window, m.gc);
    softBoxRequests(bare);
    for (auto _ : state) softBoxRequests(bare);
    dropBareRequests(bare);
}
BENCHMARK(BM_ThemedFrameSoftBoxRequests)->Unit(benchmark::kMicrosecond);

// The three interleaved, with a rounded frame whose soft boxes read the
// window back, so that drift of the server or the machine hits them alike;
// the counters are microseconds per frame, rounded_over_flat and
// extra_over_requests = (rounded - flat) / bare requests, 1.2 at most.
void BM_ThemedFrameBudget(benchmark::State& state) {
    ThemedWindow themed;
    if (!themed.ready) {
        state.SkipWithError(themed.problem.c_str());
        return;
    }
    MainWindow& m = main_window();
    Display* d = m.display;
    BareRequests bare = makeBareRequests(d, m.window, m.gc);
    themedFrame(d, false);
    themedFrame(d, true);
    softBoxRequests(bare);
    double rounded = 0, flat = 0, requests = 0, readBack = 0;
    for (auto _ : state) {
        const double t0 = seconds();
        themedFrame(d, true);
        const double t1 = seconds();
        themedFrame(d, false);
        const double t2 = seconds();
        softBoxRequests(bare);
        const double t3 = seconds();
        // The rounded frame whose soft boxes read the window back.
        framePaintEnabled() = false;
        themedFrame(d, true);
        framePaintEnabled() = true;
        const double t4 = seconds();
        rounded += t1 - t0;
        flat += t2 - t1;
        requests += t3 - t2;
        readBack += t4 - t3;
        state.SetIterationTime(t3 - t0);
    }
    roundedLook().enabled = true;
    dropBareRequests(bare);
    const double n = double(state.iterations());
    state.counters["rounded_us"] = rounded / n * 1e6;
    state.counters["flat_us"] = flat / n * 1e6;
    state.counters["requests_us"] = requests / n * 1e6;
    state.counters["read_back_us"] = readBack / n * 1e6;
    state.counters["rounded_over_flat"] = flat > 0 ? rounded / flat : 0;
    state.counters["extra_over_requests"] = requests > 0 ? (rounded - flat) / requests : 0;
}
BENCHMARK(BM_ThemedFrameBudget)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A click on "Refresh" in retained mode, flat or rounded, its soft boxes
// composed on the client or (composed:0) over the window read back,
// from ButtonPress to its last frame finished at the server, against its
// floor: what no click can avoid, one round trip to the server (the events'
// arrival) and the /proc snapshot with its console table. The two run
// interleaved; the counters are microseconds per click, their ratio, the
// frames a click draws and the replies a frame and a click wait for.
void BM_ThemedClick(benchmark::State& state) {
    ThemedWindow themed;
    if (!themed.ready) {
        state.SkipWithError(themed.problem.c_str());
        return;
    }
    const RenderMode savedMode = renderMode();
    renderMode() = RenderMode::retained;
    roundedLook().enabled = state.range(0) == 1;
    framePaintEnabled() = state.range(1) == 1;
    MainWindow& m = main_window();
    Display* d = m.display;
    // As the window's first Expose does: from here on every frame is retained.
    restoreExposed(d, m.window, 0, 0, 0, 0);
    bind_main_window_actions();

    QuietStdout quiet = quietStdout();
    // The snapshot a click takes, for the ten rows the entry asks for.
    auto floor = [&] {
        XSync(d, False);
        std::string message;
        const SnapshotRequest request = live_snapshot_request(10);
        if (take_snapshot(request, benchSnapshot(), message))
            print_process_table(benchSnapshot().rows, 10);
        std::fflush(stdout);
    };

    clickRefresh();  // warm every cache
    XSync(d, False);
    const long frameReplies = repliesDuring(d, m.window, [] { redraw_all(); });
    const unsigned long framesBefore = m.frames_drawn;
    const long clickReplies = repliesDuring(d, m.window, clickRefresh);
    const unsigned long framesPerClick = m.frames_drawn - framesBefore;
    const RequestTally clickRequests = requestTallyDuring(d, m.window, clickRefresh);

    double clicks = 0, floors = 0;
    for (auto _ : state) {
        const double t0 = seconds();
        clickRefresh();
        XSync(d, False);
        const double t1 = seconds();
        floor();
        const double t2 = seconds();
        clicks += t1 - t0;
        floors += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    restoreStdout(quiet);
    roundedLook().enabled = true;
    framePaintEnabled() = true;
    renderMode() = savedMode;

    const double n = double(state.iterations());
    state.counters["click_us"] = clicks / n * 1e6;
    state.counters["floor_us"] = floors / n * 1e6;
    state.counters["click_over_floor"] = floors > 0 ? clicks / floors : 0;
    state.counters["frames/click"] = double(framesPerClick);
    state.counters["replies/frame"] = double(frameReplies);
    state.counters["replies/click"] = double(clickReplies);
    state.counters["requests/click"] = clickRequests.ok ? double(clickRequests.requests) : -1;
    state.counters["request_bytes/click"] = clickRequests.ok ? double(clickRequests.bytes) : -1;
}
BENCHMARK(BM_ThemedClick)
    ->ArgNames({"rounded", "composed"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The bytes of requests a click on "Refresh" sends in the rounded look
// against the flat one, each counted at the server (RECORD) in turn with
// warm caches; the counters are bytes and requests per click and their ratio.
void BM_ThemedClickRequestBytes(benchmark::State& state) {
    ThemedWindow themed;
    if (!themed.ready) {
        state.SkipWithError(themed.problem.c_str());
        return;
    }
    const RenderMode savedMode = renderMode();
    renderMode() = RenderMode::retained;
    MainWindow& m = main_window();
    Display* d = m.display;
    restoreExposed(d, m.window, 0, 0, 0, 0);
    bind_main_window_actions();
    QuietStdout quiet = quietStdout();
    double bytes[2] = {0, 0}, requests[2] = {0, 0};
    bool ok = true;
    for (auto _ : state) {
        for (int rounded = 0; rounded < 2; ++rounded) {
            roundedLook().enabled = rounded == 1;
            clickRefresh();  // warm the caches of this look
            XSync(d, False);
            const RequestTally t = requestTallyDuring(d, m.window, clickRefresh);
            ok = ok && t.ok;
            bytes[rounded] += double(t.bytes);
            requests[rounded] += double(t.requests);
        }
    }
    restoreStdout(quiet);
    roundedLook().enabled = true;
    renderMode() = savedMode;
    if (!ok) {
        state.SkipWithError("RECORD cannot count the requests");
        return;
    }
    const double n = double(state.iterations());
    state.counters["flat_bytes/click"] = bytes[0] / n;
    state.counters["rounded_bytes/click"] = bytes[1] / n;
    state.counters["flat_requests/click"] = requests[0] / n;
    state.counters["rounded_requests/click"] = requests[1] / n;
    state.counters["rounded_over_flat"] = bytes[0] > 0 ? bytes[1] / bytes[0] : 0;
}
BENCHMARK(BM_ThemedClickRequestBytes)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
