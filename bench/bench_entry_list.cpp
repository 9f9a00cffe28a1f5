// One full draw of the app's report list (24 rows of four cells) and of the
// "Top:" entry: time per call and X requests per call; and a check that a
// warm flat list draw never waits for a reply from the server, counted at
// the server with RECORD. Drawing into a pixmap keeps Expose events out.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <string>

#include "app/layout.h"
#include "app/proc/process_columns.h"
#include "bench_canvas.h"
#include "support/replies.h"
#include "toolkit/style.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/list_view.h"

namespace {

ListView reportList(BenchCanvas& s) {
    ListView v =
        makeListView(s.display, s.screen, s.pixmap, s.styles.gc, &s.styles, 20, 86, 920, 460);
    v.columns.clear();
    // The app's columns at its default size.
    const int rest = main_layout(960, 680).command_width;
    for (const ProcessColumn& column : process_columns)
        addColumn(v, column.title, window_column_width(column, rest));
    v.rows.clear();
    for (int i = 0; i < 24; ++i) {
        v.rows.push_back({std::to_string(100 + i), "2024-03-01 08:15:42", "12d 03:04:05",
                          "/usr/lib/systemd/systemd-journald --a-command-line-long-enough-"
                          "to-be-shortened-with-dots-" +
                              std::to_string(i)});
    }
    return v;
}

Entry topEntry(BenchCanvas& s) {
    Entry e = makeEntry(s.display, s.screen, s.pixmap, s.styles.gc, &s.styles, 800, 20, 80, 26);
    setText(e, "10");
    e.placeholder.clear();
    e.base.focused = true;
    return e;
}

// range(0) = 1 waits for the server after every draw, so the time includes
// the server's rendering; 0 measures the client side only.
template <typename W>
void drawWidget(benchmark::State& state, W& widget) {
    drawLoop(
        state, widget.base.display, [&] { draw(widget); }, state.range(0) != 0);
}

void BM_ListViewReportDraw(benchmark::State& state) {
    BenchCanvas* s = benchCanvas(state);
    if (s == nullptr) return;
    ListView v = reportList(*s);
    drawWidget(state, v);
}
BENCHMARK(BM_ListViewReportDraw)->Arg(0)->Arg(1);

void BM_EntryDraw(benchmark::State& state) {
    BenchCanvas* s = benchCanvas(state);
    if (s == nullptr) return;
    Entry e = topEntry(*s);
    drawWidget(state, e);
}
BENCHMARK(BM_EntryDraw)->Arg(0)->Arg(1);

void BM_ListViewWarmDrawAwaitsNoReply(benchmark::State& state) {
    BenchCanvas* s = benchCanvas(state);
    if (s == nullptr) return;
    ListView v = reportList(*s);
    Display* d = s->display;
    // Control: a selection colour no one has asked for yet costs one
    // XAllocColor, so the probe does see a round trip when there is one. The
    // framework runs this function more than once: a new colour every time.
    static int fresh = 0;
    ++fresh;
    v.selectionColor = {181, fresh & 255, (fresh >> 8) & 255};
    const long cold = repliesDuring(d, s->pixmap, [&] { draw(v); });
    if (cold < 0) {
        state.SkipWithError("RECORD cannot be used");
        return;
    }
    long warm = 0;
    for (auto _ : state) warm += repliesDuring(d, s->pixmap, [&] { draw(v); });
    state.counters["cold_draw_waited"] = benchmark::Counter(cold != 0 ? 1.0 : 0.0);
    state.counters["warm_replies/call"] =
        benchmark::Counter(double(warm) / double(state.iterations()));
    if (cold == 0) state.SkipWithError("probe saw no reply for a fresh colour");
    if (warm != 0) state.SkipWithError("a warm list draw waited for a reply");
}
BENCHMARK(BM_ListViewWarmDrawAwaitsNoReply);

}  // namespace
