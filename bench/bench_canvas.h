// The widget benchmarks' drawing surface and their draw loop.
#pragma once

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include "toolkit/style.h"

// ---- The canvas -----------------------------------------------------------

// A 960x680 pixmap of the window depth on the benchmark display (drawing
// into a pixmap keeps Expose events out) with the application's "default"
// style, drawn through the screen's default GC.
struct BenchCanvas {
    Display* display = nullptr;
    int screen = 0;
    Pixmap pixmap = 0;
    StyleList styles;
};

// The process's canvas, built once like the application's own style list;
// null, with the benchmark marked as skipped, when Xvfb cannot be started.
BenchCanvas* benchCanvas(benchmark::State& state);

// ---- The draw loop --------------------------------------------------------

// Times drawOnce on a warmed widget (colour, font and width caches filled)
// and reports the X requests it sends per call as "requests/call". synced
// waits for the server after every call, so that the time includes the
// server's rendering; the XSync's own request is not counted.
template <typename Draw>
void drawLoop(benchmark::State& state, Display* d, Draw&& drawOnce, bool synced = false) {
    drawOnce();
    XSync(d, False);
    const unsigned long before = NextRequest(d);
    for (auto _ : state) {
        drawOnce();
        if (synced) XSync(d, False);
    }
    unsigned long sent = NextRequest(d) - before;
    if (synced) sent -= state.iterations();  // one GetInputFocus per XSync
    XSync(d, False);
    state.counters["requests/call"] =
        benchmark::Counter(double(sent) / double(state.iterations()));
}
