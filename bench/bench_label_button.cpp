// One draw of a label and of a button: time per call and X requests per call.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include "bench_xserver.h"
#include "toolkit/font.h"
#include "toolkit/style.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"

namespace {

struct Canvas {
    Display* display = nullptr;
    int screen = 0;
    Pixmap pixmap = 0;
    StyleList styles;
};

// The application's "default" style on a pixmap of the window depth; built
// once, like the application's own style list.
Canvas* canvas() {
    static Canvas* c = [] {
        Display* d = benchDisplay();
        if (d == nullptr) return static_cast<Canvas*>(nullptr);
        auto* made = new Canvas;
        made->display = d;
        made->screen = DefaultScreen(d);
        made->pixmap = XCreatePixmap(d, RootWindow(d, made->screen), 960, 680,
                                     DefaultDepth(d, made->screen));
        made->styles.display = d;
        made->styles.window = made->pixmap;
        made->styles.screen = made->screen;
        made->styles.gc = DefaultGC(d, made->screen);
        addStyle(made->styles, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                 {20, 20, 20}, 6, 1, "-misc-fixed-medium-r-normal--13-*");
        selectStyle(made->styles, "default");
        return made;
    }();
    return c;
}

template <typename Widget, typename Draw>
void drawLoop(benchmark::State& state, Widget& widget, Draw drawOnce) {
    Display* d = widget.base.display;
    drawOnce(widget);  // warm the colour, font and width caches
    XSync(d, False);
    const unsigned long before = NextRequest(d);
    for (auto _ : state) drawOnce(widget);
    const unsigned long sent = NextRequest(d) - before;
    XSync(d, False);
    state.counters["requests/call"] =
        benchmark::Counter(double(sent) / double(state.iterations()));
}

void BM_LabelDraw(benchmark::State& state) {
    Canvas* c = canvas();
    if (c == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    Label label = makeLabel(c->display, c->screen, c->pixmap, c->styles.gc, &c->styles, 20,
                            52, 920, 24);
    label.base.text = "Showing 10 of 187 processes (oldest first)";
    drawLoop(state, label, [](Label& l) { draw(l); });
}
BENCHMARK(BM_LabelDraw);

void BM_LabelDrawWrapped(benchmark::State& state) {
    Canvas* c = canvas();
    if (c == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    Label label = makeLabel(c->display, c->screen, c->pixmap, c->styles.gc, &c->styles, 20,
                            52, 200, 120);
    label.base.text = "Snapshot taken: 10 of 187 processes shown, oldest first, ages "
                      "from the boot time in /proc/stat";
    label.wrap = true;
    drawLoop(state, label, [](Label& l) { draw(l); });
}
BENCHMARK(BM_LabelDrawWrapped);

void BM_ButtonDraw(benchmark::State& state) {
    Canvas* c = canvas();
    if (c == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    Button button = makeButton(c->display, c->screen, c->pixmap, c->styles.gc, &c->styles,
                               20, 600, 120, 34);
    button.base.text = "Refresh";
    button.base.focused = state.range(0) != 0;
    button.pressed = state.range(0) != 0;
    drawLoop(state, button, [](Button& b) { draw(b); });
}
BENCHMARK(BM_ButtonDraw)->ArgName("pressed")->Arg(0)->Arg(1);

}  // namespace
