// One draw of a label and of a button: time per call and X requests per call.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include "bench_canvas.h"
#include "toolkit/style.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"

namespace {

void BM_LabelDraw(benchmark::State& state) {
    BenchCanvas* c = benchCanvas(state);
    if (c == nullptr) return;
    Label label =
        makeLabel(c->display, c->screen, c->pixmap, c->styles.gc, &c->styles, 20, 52, 920, 24);
    label.base.text = "Showing 10 of 187 processes (oldest first)";
    // The synced argument stays false, so the measured time does not include waiting for the
    // server to render the text.
    drawLoop(state, c->display, [&] { draw(label); });
}
BENCHMARK(BM_LabelDraw);

void BM_LabelDrawWrapped(benchmark::State& state) {
    BenchCanvas* c = benchCanvas(state);
    if (c == nullptr) return;
    Label label =
        makeLabel(c->display, c->screen, c->pixmap, c->styles.gc, &c->styles, 20, 52, 200, 120);
    label.base.text =
        "Snapshot taken: 10 of 187 processes shown, oldest first, ages "
        "from the boot time in /proc/stat";
    // The text is 94 characters long, so one line in 200 pixels would leave about two pixels for
    // each. Wrapping therefore has real work to do on this draw, unlike in the 920-pixel label
    // above.
    label.wrap = true;
    drawLoop(state, c->display, [&] { draw(label); });
}
BENCHMARK(BM_LabelDrawWrapped);

// The argument switches focus and the pressed state together, so the gap between the two runs is
// the cost of both, not of pressing alone.
void BM_ButtonDraw(benchmark::State& state) {
    BenchCanvas* c = benchCanvas(state);
    if (c == nullptr) return;
    Button button =
        makeButton(c->display, c->screen, c->pixmap, c->styles.gc, &c->styles, 20, 600, 120, 34);
    button.base.text = "Refresh";
    button.base.focused = state.range(0) != 0;
    button.pressed = state.range(0) != 0;
    drawLoop(state, c->display, [&] { draw(button); });
}
BENCHMARK(BM_ButtonDraw)->ArgName("pressed")->Arg(0)->Arg(1);

}  // namespace
