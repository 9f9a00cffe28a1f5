// The toolkit's hot lookups: a cached pixelFor, a cached textWidth of a
// caption and of a command, and
// fitting a 200-byte text into 100 pixels. Run with VELLUMTK_NO_CACHE=1 for
// the uncached figures. Reports time and X requests per call.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <string>

#include "bench_xserver.h"
#include "toolkit/font.h"
#include "toolkit/primitives.h"
#include "toolkit/style.h"

namespace {

void reportRequests(benchmark::State& state, Display* d, unsigned long before) {
    state.counters["requests/call"] = benchmark::Counter(
        static_cast<double>(NextRequest(d) - before), benchmark::Counter::kAvgIterations);
}

XFontStruct* benchFont(Display* d) {
    static XFontStruct* font = loadFont(d, "-misc-fixed-medium-r-normal--13-*");
    return font;
}

void BM_PixelFor(benchmark::State& state) {
    Display* d = benchDisplay();
    if (d == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    const int screen = DefaultScreen(d);
    pixelFor(d, screen, 225, 225, 225);  // the cached case starts warm
    const unsigned long before = NextRequest(d);
    for (auto _ : state) benchmark::DoNotOptimize(pixelFor(d, screen, 225, 225, 225));
    reportRequests(state, d, before);
    state.SetLabel(cachesDisabled() ? "uncached" : "cached");
}
BENCHMARK(BM_PixelFor);

// A caption (17 bytes) and a list row's command (60 bytes).
void BM_TextWidth(benchmark::State& state, const std::string& text) {
    Display* d = benchDisplay();
    XFontStruct* font = d != nullptr ? benchFont(d) : nullptr;
    if (font == nullptr) {
        state.SkipWithError("no X server or font");
        return;
    }
    textWidth(font, text);
    const unsigned long before = NextRequest(d);
    for (auto _ : state) benchmark::DoNotOptimize(textWidth(font, text));
    reportRequests(state, d, before);
    state.SetLabel(cachesDisabled() ? "uncached" : "cached");
}
BENCHMARK_CAPTURE(BM_TextWidth, caption, std::string("Show example data"));
BENCHMARK_CAPTURE(BM_TextWidth, command,
                  std::string("/usr/lib/systemd/systemd-journald --no-pager --since boot -q"));

void BM_FitText200Into100(benchmark::State& state) {
    Display* d = benchDisplay();
    XFontStruct* font = d != nullptr ? benchFont(d) : nullptr;
    if (font == nullptr) {
        state.SkipWithError("no X server or font");
        return;
    }
    Style style;
    style.font = font;
    std::string text;
    for (int i = 0; text.size() < 200; ++i) text += "/usr/lib/process-" + std::to_string(i) + " ";
    text.resize(200);
    fitText(style, text, 100);
    const unsigned long before = NextRequest(d);
    for (auto _ : state) benchmark::DoNotOptimize(fitText(style, text, 100));
    reportRequests(state, d, before);
    state.SetLabel(cachesDisabled() ? "uncached" : "cached");
}
BENCHMARK(BM_FitText200Into100);

}  // namespace
