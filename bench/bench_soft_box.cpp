// The soft box renderer: rasterising images, and a cached draw against the
// bare cost of the three requests it makes (geometry, read-back, put).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "bench_xserver.h"
#include "toolkit/settings.h"
#include "toolkit/soft_box.h"

namespace {

constexpr Rgb kTop{38, 43, 49};
constexpr Rgb kBottom{21, 26, 32};
constexpr Rgb kBorder{230, 237, 243};

// The rounded look of a dark theme while a benchmark runs; the look before
// it comes back afterwards, so the flat benchmarks that follow stay flat.
struct DarkLook {
    RoundedLook saved = roundedLook();
    DarkLook() {
        RoundedLook& look = roundedLook();
        look.enabled = true;
        look.shadowStrength = 0.45;
        look.backdropColor = Rgb{13, 17, 23};
    }
    ~DarkLook() { roundedLook() = saved; }
};

void BM_RasteriseSoftBox(benchmark::State& state) {
    const DarkLook look;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const SoftBoxParams params =
        softBoxParams(width, height, width >= 300 ? 18 : 8, kTop, kBottom, kBorder, 1.0, nullptr);
    for (auto _ : state) {
        SoftBoxImage image = rasterizeSoftBox(params);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * (width + 48) * (height + 48));
}
BENCHMARK(BM_RasteriseSoftBox)->Args({120, 34})->Args({920, 460})->Unit(benchmark::kMicrosecond);

// A mapped window the size of graytop's, wholly on the screen.
struct Target {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
};

bool makeTarget(Target& t) {
    t.display = benchDisplay();
    if (t.display == nullptr) return false;
    Display* d = t.display;
    int screen = DefaultScreen(d);
    t.window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 960, 680, 0, 0,
                                   WhitePixel(d, screen));
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(d, t.window, CWOverrideRedirect, &attrs);
    XMapWindow(d, t.window);
    t.gc = XCreateGC(d, t.window, 0, nullptr);
    XSync(d, False);
    return true;
}

void dropTarget(Target& t) {
    XFreeGC(t.display, t.gc);
    XDestroyWindow(t.display, t.window);
    XSync(t.display, False);
}

void BM_RenderSoftBoxCacheHit(benchmark::State& state) {
    const DarkLook look;
    Target t;
    if (!makeTarget(t)) {
        state.SkipWithError("no X server");
        return;
    }
    // The first call rasterises; every timed one is a cache hit.
    renderSoftBox(t.display, t.window, t.gc, 100, 100, 220, 134, 8, kTop, kBottom, kBorder, 1.0,
                  nullptr);
    for (auto _ : state) {
        bool drawn = renderSoftBox(t.display, t.window, t.gc, 100, 100, 220, 134, 8, kTop,
                                   kBottom, kBorder, 1.0, nullptr);
        benchmark::DoNotOptimize(drawn);
    }
    XSync(t.display, False);
    dropTarget(t);
}
BENCHMARK(BM_RenderSoftBoxCacheHit)->Unit(benchmark::kMicrosecond);

// The same three requests with the same 168x82 area and nothing composed.
void BM_SoftBoxRequestsOnly(benchmark::State& state) {
    Target t;
    if (!makeTarget(t)) {
        state.SkipWithError("no X server");
        return;
    }
    Display* d = t.display;
    int screen = DefaultScreen(d);
    std::vector<std::uint32_t> pixels(168 * 82, 0x336699u);
    XImage* put = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), 168, 82, 32, 0);
    for (auto _ : state) {
        Window root;
        int x, y;
        unsigned w, h, border, depth;
        XGetGeometry(d, t.window, &root, &x, &y, &w, &h, &border, &depth);
        XImage* under = XGetImage(d, t.window, 76, 76, 168, 82, AllPlanes, ZPixmap);
        benchmark::DoNotOptimize(under);
        if (under != nullptr) XDestroyImage(under);
        XPutImage(d, t.window, t.gc, put, 0, 0, 76, 76, 168, 82);
    }
    XSync(d, False);
    put->data = nullptr;
    XDestroyImage(put);
    dropTarget(t);
}
BENCHMARK(BM_SoftBoxRequestsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
