/*
 * Sets up, on the first call, the pixmap and style list that widget benchmarks share, and returns
 * the same pointer from then on.
 */
#include "bench_canvas.h"

#include "bench_xserver.h"
#include "toolkit/font.h"

BenchCanvas* benchCanvas(benchmark::State& state) {
    // A null result is kept too, so later calls do not try the server again.
    static BenchCanvas* canvas = [] {
        Display* d = benchDisplay();
        if (d == nullptr) return static_cast<BenchCanvas*>(nullptr);
        auto* made = new BenchCanvas;
        made->display = d;
        made->screen = DefaultScreen(d);
        // The default GC draws only on drawables of its own screen and depth, so the pixmap takes
        // both from there.
        made->pixmap = XCreatePixmap(d, RootWindow(d, made->screen), 960, 680,
                                     unsigned(DefaultDepth(d, made->screen)));
        made->styles.display = d;
        made->styles.window = made->pixmap;
        made->styles.screen = made->screen;
        made->styles.gc = DefaultGC(d, made->screen);
        addStyle(made->styles, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                 {20, 20, 20}, 6, 1, "-misc-fixed-medium-r-normal--13-*");
        selectStyle(made->styles, "default");
        return made;
    }();
    if (canvas == nullptr) state.SkipWithError("no X server");
    return canvas;
}
