// What a frame and a click of the graytop window cost at the server: the
// replies they wait for (counted with RECORD), the frames a click draws, and
// the pixels of soft boxes composed on the client against the same boxes
// composed over the window read back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/event_dispatch.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/proc/snapshot.h"
#include "shell/themes.h"
#include "support/app_window.h"
#include "support/fake_proc.h"
#include "support/quiet_stdout.h"
#include "support/replies.h"
#include "support/xserver.h"
#include "toolkit/font_outline.h"
#include "toolkit/frame_paint.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "toolkit/soft_box.h"
#include "toolkit/text_pixmaps.h"
#include "toolkit/theme.h"

namespace {

// The rows the window is shown with.
ProcessSnapshot& shownRows() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

class FrameCost : public testing::Test {
protected:
    void SetUp() override {
        // One connection for the whole binary, never closed: the toolkit's
        // font and colour caches are keyed by the Display pointer, which a
        // later connection may be given again.
        static Display* shared = openTestDisplay();
        display = shared;
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        savedMode = renderMode();
        savedLook = roundedLook();
        savedTheme = toolkit_theme;
    }
    void TearDown() override {
        framePaintEnabled() = true;
        keptTextEnabled() = true;
        renderMode() = savedMode;
        roundedLook() = savedLook;
        toolkit_theme = savedTheme;
    }

    // The look of a theme (null: no theme, flat), as the option parser sets it.
    static void useTheme(const Theme* theme) {
        toolkit_theme = theme;
        roundedLook() = RoundedLook{};
        apply_rounded_look(theme);
    }

    // The window as main makes it: the theme's background, `rows` fixed rows
    // (more than the list shows bring its scroll bar), its first Expose
    // answered by the first frame.
    void show(int rows = 5) {
        windowSnapshot() = Snapshot{};
        CommonOptions options;
        options.theme = toolkit_theme;
        ASSERT_TRUE(showAppWindow(display, options));
        MainWindow& m = main_window();
        if (toolkit_theme != nullptr && DefaultDepth(display, m.screen) == 24) {
            // The window's background is the theme's colour (exactly so
            // where a channel has 8 bits).
            ASSERT_TRUE(m.background.has_value());
            const Rgb bg = toolkit_theme->colors[slotBackground];
            XColor colour{};
            colour.pixel = *m.background;
            XQueryColor(display, DefaultColormap(display, m.screen), &colour);
            ASSERT_EQ(colour.red, bg.red * 257);
            ASSERT_EQ(colour.green, bg.green * 257);
            ASSERT_EQ(colour.blue, bg.blue * 257);
        }
        std::vector<ProcessInfo>& table = shownRows().rows;
        table.clear();
        for (int i = 0; i < rows; ++i) {
            ProcessInfo info{};
            info.pid = 1 + 100 * i;
            std::snprintf(info.command, sizeof info.command, "daemon-%d", i);
            std::snprintf(info.started, sizeof info.started, "2026-10-23 08:%02d:00", i % 60);
            info.age = 3895860 - 600 * i;
            table.push_back(info);
        }
        fill_age_texts(table);
        publish_rows(shownRows(), rows, "mock");
        pumpAppEvents(display, wmDelete);
    }
    void hide() {
        XDestroyWindow(display, main_window().window);
        pumpAppEvents(display, wmDelete);
    }

    // A press and release of button 1 at (x, y), through the event dispatch.
    void clickThroughTheTable(int x, int y) {
        XEvent press{};
        press.xbutton.type = ButtonPress;
        press.xbutton.window = main_window().window;
        press.xbutton.x = x;
        press.xbutton.y = y;
        press.xbutton.button = Button1;
        XEvent release = press;
        release.xbutton.type = ButtonRelease;
        handle_event(press, wmDelete);
        handle_event(release, wmDelete);
    }

    long replies(const std::function<void()>& run) {
        return repliesDuring(display, main_window().window, run);
    }

    std::vector<char> windowBytes(int width = 960, int height = 680) {
        return drawableBytes(main_window().window, width, height);
    }
    // The pixels of a window or pixmap, as the server holds them now.
    std::vector<char> drawableBytes(Drawable from, int width = 960, int height = 680) {
        XSync(display, False);
        XImage* image =
            XGetImage(display, from, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        std::vector<char> bytes;
        if (image == nullptr) return bytes;
        bytes.assign(image->data, image->data + size_t(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return bytes;
    }

    Display* display = nullptr;
    Atom wmDelete = None;
    RenderMode savedMode = RenderMode::retained;
    RoundedLook savedLook;
    const Theme* savedTheme = nullptr;
};

TEST_F(FrameCost, NoReplyIsAwaitedAfterTheFirstFrame) {
    const Theme* nord = &builtin_themes[*find_theme("nord")];
    struct Case {
        RenderMode mode;
        const Theme* theme;
    } cases[] = {
        {RenderMode::immediate, nullptr}, {RenderMode::dirty, nullptr},
        {RenderMode::retained, nullptr},  {RenderMode::immediate, nord},
        {RenderMode::dirty, nord},        {RenderMode::retained, nord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << (c.theme ? " rounded" : " flat"));
        renderMode() = c.mode;
        useTheme(c.theme);
        ASSERT_EQ(roundedActive(), c.theme != nullptr);
        show();
        MainWindow& m = main_window();
        bind_main_window_actions();

        // The probe sees a call that waits: XGetWindowAttributes waits twice.
        EXPECT_EQ(replies([&] {
                      XWindowAttributes attributes;
                      XGetWindowAttributes(display, m.window, &attributes);
                  }),
                  2);
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(replies([] { redraw_all(); }), 0);

        // The live snapshot's table goes to /dev/null.
        QuietStdout quiet = quietStdout();
        const unsigned long frames = m.frames_drawn;
        EXPECT_EQ(replies([&] { clickThroughTheTable(210, 562); }), 0) << "a click on Refresh";
        restoreStdout(quiet);
        EXPECT_EQ(m.frames_drawn, frames + 2) << "the pressed frame and the action's";
        hide();
    }
}

// At scale 1 with ASCII names a frame is core requests alone, as it always
// was; at 2 its text is the outline face's, drawn through Render. Either
// way, once the glyphs are on the server no frame waits for a reply, with
// names in every script among the rows too.
TEST_F(FrameCost, TextInEveryScriptAtScaleOneAndTwoAwaitsNoReply) {
    int render = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(display, "RENDER", &render, &event, &error));
    const char* names[] = {"caf\xc3\xa9", "e\xcc\x81t\xc3\xa9",
                           "\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa", "\xd8\xa8\xd9\x8a\xd8\xaa",
                           "\xf0\x9f\x98\x80 daemon"};
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        applyScale(scale);
        show();
        MainWindow& m = main_window();
        ASSERT_EQ(outlineFace(m.style_list.styles.at(0).font) != nullptr, scale > 1);
        redraw_all();
        const RequestTally tally = requestTallyDuring(display, m.window, [] { redraw_all(); });
        ASSERT_TRUE(tally.ok);
        EXPECT_EQ(tally.byMajor[render] > 0, scale > 1) << "Render requests in a frame";
        for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(replies([] { redraw_all(); }), 0);

        ProcessSnapshot& snapshot = shownRows();
        std::vector<ProcessInfo>& table = snapshot.rows;
        ASSERT_EQ(table.size(), std::size(names));
        for (std::size_t i = 0; i < table.size(); ++i)
            std::snprintf(table[i].command, sizeof table[i].command, "%s", names[i]);
        publish_rows(snapshot, int(table.size()), "mock");
        pumpAppEvents(display, wmDelete);
        ASSERT_EQ(m.list_view->rows.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(m.list_view->rows[i].back(), names[i]);
        redraw_all();  // the fallback faces open and their glyphs go to the server
        for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(replies([] { redraw_all(); }), 0);
        hide();
    }
    applyScale(1);
}

// Every theme's window at three sizes after a click on the entry and one on
// "Refresh", its soft boxes composed on the client over what the frame
// painted and copied from the server's pixmaps (put there by the first
// frames, copied alone by the later ones), is byte for byte the window whose
// soft boxes read the window back.
TEST_F(FrameCost, EveryThemeComposesThePixelsTheReadBackGives) {
    renderMode() = RenderMode::retained;
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{960, 680}, Size{700, 500}, Size{1240, 1000}}) {
        for (const Theme& theme : builtin_themes) {
            SCOPED_TRACE(testing::Message()
                         << theme.name << " at " << size.width << "x" << size.height);
            useTheme(&theme);
            ASSERT_TRUE(roundedActive());
            std::vector<char> shown[2];
            long frameReplies[2] = {-1, -1};
            for (int composed = 0; composed < 2; ++composed) {
                framePaintEnabled() = composed == 1;
                show(60);
                MainWindow& m = main_window();
                XResizeWindow(display, m.window, unsigned(size.width), unsigned(size.height));
                pumpAppEvents(display, wmDelete);
                ASSERT_TRUE(scrollBarShown(*m.list_view));
                m.refresh_button->onClick = [] { redraw_all(); };
                const int row = size.height - 118;  // the entry's and the buttons' row
                fakeClick(display, 105, row);  // the entry: focused, its wide frame over the box
                fakeClick(display, 210, row);  // "Refresh": pressed, then the action's frame
                pumpAppEvents(display, wmDelete);
                shown[composed] = windowBytes(size.width, size.height);
                frameReplies[composed] = replies([] { redraw_all(); });
                hide();
            }
            ASSERT_FALSE(shown[0].empty());
            ASSERT_EQ(shown[0].size(), shown[1].size());
            size_t firstDifference = 0;
            while (firstDifference < shown[0].size() &&
                   shown[0][firstDifference] == shown[1][firstDifference])
                ++firstDifference;
            EXPECT_EQ(firstDifference, shown[0].size())
                << "first different byte at " << firstDifference << " (row "
                << firstDifference / (size.width * 4) << ", column "
                << firstDifference % (size.width * 4) / 4 << ")";
            EXPECT_EQ(frameReplies[1], 0) << "composed on the client";
            EXPECT_EQ(frameReplies[0], 14)
                << "read back: XGetGeometry and XGetImage per soft box";
        }
    }
}

// A rounded frame whose soft boxes the server already holds sends no pixels:
// each box is one copy from its pixmap, and the frame's bytes stay within
// twice the flat frame's. A new size composes each new box once: one pixmap
// made and one image put for it.
TEST_F(FrameCost, AWarmRoundedFrameCopiesItsSoftBoxesFromTheServer) {
    renderMode() = RenderMode::retained;
    useTheme(&builtin_themes[*find_theme("nord")]);
    show(60);
    MainWindow& m = main_window();
    redraw_all();
    const RequestTally warm = requestTallyDuring(display, m.window, [] { redraw_all(); });
    ASSERT_TRUE(warm.ok);
    const int softBoxes = 7;  // as many as the read-back path's 14 replies show
    EXPECT_EQ(warm.byMajor[X_PutImage], 0);
    EXPECT_EQ(warm.byMajor[X_CreatePixmap], 0);
    // The same frame again: the snapshot holds it already, and takes no copy.
    EXPECT_EQ(warm.byMajor[X_CopyArea], softBoxes) << "the boxes alone";

    XResizeWindow(display, m.window, 900, 640);
    pumpAppEvents(display, wmDelete);
    const std::size_t pixmaps = softBoxPixmapCount();
    XResizeWindow(display, m.window, 901, 641);
    const RequestTally resized =
        requestTallyDuring(display, m.window, [&] { pumpAppEvents(display, wmDelete); });
    ASSERT_TRUE(resized.ok);
    const long made = resized.byMajor[X_CreatePixmap] - 1;  // less the snapshot's new pixmap
    EXPECT_GT(made, 0);
    EXPECT_EQ(resized.byMajor[X_PutImage], made);
    EXPECT_EQ(softBoxPixmapCount(), std::min<std::size_t>(pixmaps + std::size_t(made), 256));

    roundedLook().enabled = false;
    const RequestTally flat = requestTallyDuring(display, m.window, [] { redraw_all(); });
    roundedLook().enabled = true;
    ASSERT_TRUE(flat.ok);
    EXPECT_LE(warm.bytes, 2 * flat.bytes) << "rounded " << warm.bytes << ", flat " << flat.bytes;
    hide();
}

// The process's resident size in kB, as /proc/self/status gives it; -1
// when it cannot be read.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Through 400 resizes of growing size up to 1900x1200, every one a new set
// of soft box sizes, the server holds few more pixmaps of them than one
// frame draws: each full frame frees the boxes that neither it nor the
// frame before drew, but for the latest of them within 1 MB (the bounds of
// 256 pixmaps and 32 MB are for the boxes of one frame: SoftBoxServerCache).
// Back at the first size, the client holds at most that 1 MB more of images
// and of boxes than it did there before the storm, and its resident size is
// at most twice what it was then.
TEST_F(FrameCost, AResizeStormKeepsFewBoxesAndGivesTheMemoryBack) {
    renderMode() = RenderMode::retained;
    useTheme(&builtin_themes[*find_theme("nord")]);
    show(60);
    MainWindow& m = main_window();
    const long startKb = residentKb();
    ASSERT_GT(startKb, 0);
    const std::size_t pixmaps = softBoxPixmapCount(), pixmapBytes = softBoxPixmapBytes();
    const std::size_t imageBytes = softBoxCacheBytes();
    ASSERT_GE(pixmaps, 7u) << "the entry, the buttons, the list's header cells";
    std::size_t mostPixmaps = 0;
    const RequestTally storm = requestTallyDuring(
        display, m.window,
        [&] {
            for (int i = 1; i <= 400; ++i) {
                XResizeWindow(display, m.window, unsigned(960 + 940 * i / 400),
                              unsigned(680 + 520 * i / 400));
                pumpAppEvents(display, wmDelete);
                mostPixmaps = std::max(mostPixmaps, softBoxPixmapCount());
            }
            XResizeWindow(display, m.window, 960, 680);
            pumpAppEvents(display, wmDelete);
        },
        X_CreatePixmap, X_FreePixmap);
    ASSERT_TRUE(storm.ok);
    EXPECT_LE(mostPixmaps, 2 * pixmaps + 32);
    const long created = storm.byMajor[X_CreatePixmap], freed = storm.byMajor[X_FreePixmap];
    EXPECT_GE(created, 2 * 400) << "every size made a new box and a new snapshot";
    // Every box dropped had its pixmap freed (the snapshot's new pixmaps
    // went with their frames).
    EXPECT_EQ(created - freed, long(softBoxPixmapCount()) - long(pixmaps))
        << created << " made, " << freed << " freed";

    constexpr std::size_t staleBound = std::size_t(1) << 20;
    EXPECT_LE(softBoxPixmapBytes(), pixmapBytes + staleBound);
    EXPECT_LE(softBoxCacheBytes(), imageBytes + staleBound);
#ifndef __SANITIZE_ADDRESS__
    // (The sanitizer's allocator holds freed memory back in its quarantine.)
    EXPECT_LE(residentKb(), 2 * startKb) << "from " << startKb << " kB";
#endif
    hide();
}

// A 30-bit screen shows the window in the colours of a 24-bit one, soft
// boxes included: they are composed through the visual's 10-bit channels,
// not put as 0xRRGGBB words (which drew the entry, the buttons and the list
// header as green and blue bands).
TEST_F(FrameCost, AThirtyBitScreenShowsTheColoursOfATwentyFourBitOne) {
    renderMode() = RenderMode::retained;
    XServer server;
    std::string error;
    ASSERT_TRUE(startXServer(30, server, error)) << error;
    // Never closed, as the shared display: the caches are keyed by the pointer.
    Display* deep = XOpenDisplay(server.name.c_str());
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(DefaultDepth(deep, DefaultScreen(deep)), 30);
    // Each pixel as 0xRRGGBB: the top 8 bits of each channel of the visual.
    auto colours = [this](Display* d) {
        std::vector<unsigned long> rgb;
        XSync(d, False);
        XImage* image = XGetImage(d, main_window().window, 0, 0, 960, 680, AllPlanes, ZPixmap);
        if (image == nullptr) return rgb;
        const Visual& v = *DefaultVisual(d, DefaultScreen(d));
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0, bits = 0;
            while (((mask >> shift) & 1u) == 0) ++shift;
            while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
            return ((pixel & mask) >> shift) >> (bits - 8);
        };
        for (int y = 0; y < 680; ++y)
            for (int x = 0; x < 960; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                rgb.push_back(channel(p, v.red_mask) << 16 | channel(p, v.green_mask) << 8 |
                              channel(p, v.blue_mask));
            }
        XDestroyImage(image);
        return rgb;
    };
    Display* shared = display;
    for (const char* name : {"nord", "github-light"}) {
        SCOPED_TRACE(name);
        useTheme(&builtin_themes[*find_theme(name)]);
        std::vector<unsigned long> shown[2];
        Display* servers[2] = {shared, deep};
        for (int i = 0; i < 2; ++i) {
            display = servers[i];
            show(60);
            shown[i] = colours(display);
            hide();
        }
        display = shared;
        ASSERT_EQ(shown[0].size(), 960u * 680u);
        ASSERT_EQ(shown[1].size(), shown[0].size());
        int differing = 0;
        std::size_t first = shown[0].size();
        for (std::size_t i = 0; i < shown[0].size(); ++i)
            if (shown[0][i] != shown[1][i]) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0) << "first at row " << first / 960 << ", column " << first % 960;
    }
    stopXServer(server);
}

// After each frame the snapshot holds exactly what the window shows: shorter
// texts, fewer rows, a focus frame and a pressed button all reach it, in
// every theme and both looks.
TEST_F(FrameCost, TheSnapshotHoldsEachFrameAsTheWindowShowsIt) {
    renderMode() = RenderMode::retained;
    auto expectSnapshotShown = [&](const char* step) {
        SCOPED_TRACE(step);
        const Snapshot& s = windowSnapshot();
        ASSERT_TRUE(s.valid);
        const std::vector<char> window = windowBytes();
        const std::vector<char> kept = drawableBytes(s.pixmap);
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(window.size(), kept.size());
        size_t at = 0;
        while (at < window.size() && window[at] == kept[at]) ++at;
        EXPECT_EQ(at, window.size()) << "first different byte at row " << at / (960 * 4)
                                     << ", column " << at % (960 * 4) / 4;
    };
    for (int rounded = 0; rounded < 2; ++rounded) {
        for (const Theme& theme : builtin_themes) {
            SCOPED_TRACE(std::string(theme.name) + (rounded == 1 ? " rounded" : " flat"));
            useTheme(&theme);
            roundedLook().enabled = rounded == 1;
            show(60);
            MainWindow& m = main_window();
            expectSnapshotShown("first frame");
            fakeClick(display, 105, 562);  // the entry takes the focus
            pumpAppEvents(display, wmDelete);
            expectSnapshotShown("entry focused");
            m.refresh_button->onClick = [] {
                publish_rows(shownRows(), 2, "mock");  // fewer rows, a shorter summary
                redraw_all();
            };
            fakeClick(display, 210, 562);
            pumpAppEvents(display, wmDelete);
            expectSnapshotShown("two rows");
            publish_rows(shownRows(), 60, "mock");
            redraw_all();
            expectSnapshotShown("sixty rows again");
            hide();
        }
    }
}

// A full frame copies into the snapshot only what looks different from the
// frame before. Marks painted into the snapshot's pixmap behind the toolkit's
// back show what was copied: the same frame again copies nothing, a renamed
// row copies that row's renamed cell alone, two neighbouring rows in one
// copy, and a window
// built again (as for a new scale or theme, whose colours and fonts the
// looks do not name) copies all of it.
TEST_F(FrameCost, AFullFrameCopiesOnlyWhatChangedIntoTheSnapshot) {
    renderMode() = RenderMode::retained;
    constexpr unsigned long mark = 0x123457;  // in no theme
    enum class Change { none, renamedRow, renamedRows, rebuilt };
    struct Case {
        const char* what;
        Change change;
        bool titleKept, firstRowKept, sixthRowKept, firstPidKept;
        long copies;  // into the snapshot, in the flat look (no soft box copies)
    } cases[] = {
        {"the same frame again", Change::none, true, true, true, true, 0},
        {"the first row renamed", Change::renamedRow, true, false, true, true, 1},
        {"the first two rows renamed", Change::renamedRows, true, false, true, true, 1},
        {"the window built again", Change::rebuilt, false, false, false, false, 1},
    };
    for (const Theme* theme :
         {static_cast<const Theme*>(nullptr), &builtin_themes[*find_theme("nord")]}) {
        useTheme(theme);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (theme ? "rounded: " : "flat: ") << c.what);
            show(60);
            MainWindow& m = main_window();
            redraw_all();
            const Snapshot& s = windowSnapshot();
            ASSERT_TRUE(s.valid);
            const Widget& title = m.title_label->base;
            const RowBox first = reportRowBox(*m.list_view, 0);
            const RowBox sixth = reportRowBox(*m.list_view, 5);
            struct Spot {
                int x, y;
            } spots[] = {{(title.left + title.right) / 2, (title.top + title.bottom) / 2},
                         {(first.x0 + first.x1) / 2, (first.y0 + first.y1) / 2},
                         {(sixth.x0 + sixth.x1) / 2, (sixth.y0 + sixth.y1) / 2},
                         {first.x0 + 4, (first.y0 + first.y1) / 2}};
            GC gc = XCreateGC(display, s.pixmap, 0, nullptr);
            XSetForeground(display, gc, mark);
            for (const Spot& spot : spots)
                XFillRectangle(display, s.pixmap, gc, spot.x - 2, spot.y - 2, 4, 4);
            XFreeGC(display, gc);
            if (c.change == Change::renamedRow || c.change == Change::renamedRows) {
                for (int i = 0; i < (c.change == Change::renamedRows ? 2 : 1); ++i)
                    std::snprintf(shownRows().rows[i].command, sizeof shownRows().rows[i].command,
                                  "renamed");
                publish_rows(shownRows(), 60, "mock");
                ASSERT_EQ(m.list_view->rows[0].back(), "renamed");
            }
            if (c.change == Change::rebuilt) {
                build_main_window();
                bind_main_window_actions();
                publish_rows(shownRows(), 60, "mock");
            }
            const RequestTally tally = requestTallyDuring(
                display, m.window, [] { redraw_all(); }, X_CopyArea, X_CopyArea);
            ASSERT_TRUE(tally.ok);
            if (theme == nullptr) {
                EXPECT_EQ(tally.requests, c.copies);
            }
            const std::vector<char> kept = drawableBytes(s.pixmap);
            const std::vector<char> shown = windowBytes();
            ASSERT_EQ(kept.size(), shown.size());
            const bool expectKept[] = {c.titleKept, c.firstRowKept, c.sixthRowKept,
                                       c.firstPidKept};
            const char* names[] = {"title", "first row", "sixth row", "first row's pid"};
            for (int i = 0; i < 4; ++i) {
                const std::size_t at = (std::size_t(spots[i].y) * 960 + spots[i].x) * 4;
                std::uint32_t pixel = 0, windowPixel = 0;
                std::memcpy(&pixel, kept.data() + at, 4);
                std::memcpy(&windowPixel, shown.data() + at, 4);
                if (expectKept[i]) {
                    EXPECT_EQ(pixel & 0xffffff, mark) << names[i] << ": copied";
                } else {
                    EXPECT_EQ(pixel, windowPixel) << names[i] << ": not copied";
                    EXPECT_NE(pixel & 0xffffff, mark) << names[i];
                }
            }
            hide();
        }
    }
    useTheme(nullptr);
}

// At scale 1 and 2, in both looks, the window shows byte for byte what it
// shows when the frame keeps nothing of its text on the server (every text
// composed in place): after a full frame, after a
// renamed row drawn alone, with the selection moved (its texts now over the
// selection's fill) and drawn again unchanged. At scale 2 the frame drawn
// again composes far fewer glyph runs than the one that keeps nothing.
TEST_F(FrameCost, KeptTextShowsThePixelsOfTextComposedInPlace) {
    renderMode() = RenderMode::retained;
    int render = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(display, "RENDER", &render, &event, &error));
    const Theme* nord = &builtin_themes[*find_theme("nord")];
    enum class Step { first, renamedRow, selectionMoved, again };
    const Step steps[] = {Step::first, Step::renamedRow, Step::selectionMoved, Step::again};
    struct Look {
        const char* name;
        const Theme* theme;
        bool rounded;
    } looks[] = {{"flat", nullptr, false}, {"flat nord", nord, false}, {"rounded", nord, true}};
    for (double scale : {1.0, 2.0}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(testing::Message() << look.name << " at scale " << scale);
            std::vector<char> shown[2][std::size(steps)];
            long glyphRuns[2] = {0, 0};
            for (int kept = 0; kept < 2; ++kept) {
                keptTextEnabled() = kept == 1;
                applyScale(scale);
                useTheme(look.theme);
                roundedLook().enabled = look.rounded;
                show(60);
                MainWindow& m = main_window();
                for (std::size_t i = 0; i < std::size(steps); ++i) {
                    switch (steps[i]) {
                        case Step::first: redraw_all(); break;
                        case Step::renamedRow:
                            std::snprintf(shownRows().rows[2].command,
                                          sizeof shownRows().rows[2].command, "renamed");
                            publish_rows(shownRows(), 60, "mock");
                            redraw_changed();
                            break;
                        case Step::selectionMoved:
                            selectRow(*m.list_view, 4);
                            redraw_all();
                            break;
                        case Step::again: {
                            const RequestTally tally =
                                requestTallyDuring(display, m.window, [] { redraw_all(); });
                            ASSERT_TRUE(tally.ok);
                            glyphRuns[kept] = tally.byMajor[render];
                            break;
                        }
                    }
                    shown[kept][i] = windowBytes(m.width, m.height);
                }
                hide();
                std::snprintf(shownRows().rows[2].command, sizeof shownRows().rows[2].command,
                              "daemon-2");
            }
            for (std::size_t i = 0; i < std::size(steps); ++i) {
                SCOPED_TRACE(testing::Message() << "step " << i);
                ASSERT_FALSE(shown[0][i].empty());
                ASSERT_EQ(shown[0][i].size(), shown[1][i].size());
                size_t at = 0;
                while (at < shown[0][i].size() && shown[0][i][at] == shown[1][i][at]) ++at;
                EXPECT_EQ(at, shown[0][i].size()) << "first different byte at " << at;
            }
            if (scale > 1) {
                EXPECT_LT(2 * glyphRuns[1], glyphRuns[0])
                    << glyphRuns[1] << " Render requests kept, " << glyphRuns[0] << " not";
            } else {
                EXPECT_EQ(glyphRuns[0] + glyphRuns[1], 0) << "core fonts alone at scale 1";
            }
        }
    }
    applyScale(1);
    keptTextEnabled() = true;
}

// A frame after a press, a release or a snapshot draws only what looks
// different, clipped to it, and copies only that into the snapshot; the
// window and the snapshot are then byte for byte what a full frame draws,
// in both looks. The frames that change one widget or one row send a small
// share of the full frame's requests.
TEST_F(FrameCost, AFrameDrawsOnlyWhatChangedAndShowsTheFullFramesPicture) {
    renderMode() = RenderMode::retained;
    const Theme* nord = &builtin_themes[*find_theme("nord")];
    auto buttonEvent = [&](int type, int x, int y) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = main_window().window;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        return handle_event(e, wmDelete);
    };
    // Twelve processes started long ago: their ages change by the hour, so
    // two snapshots a moment apart differ only where the tree does.
    FakeProc proc;
    proc.write("stat", "cpu 1 2 3\nbtime 1700000000\nprocs_running 1\n");
    auto liveSnapshot = [&] {
        QuietStdout quiet = quietStdout();
        take_live_snapshot(proc.root.c_str());
        restoreStdout(quiet);
    };
    struct Look {
        std::string name;
        const Theme* theme;
        bool rounded;
    };
    std::vector<Look> looks = {{"flat, no theme", nullptr, false}, {"flat nord", nord, false}};
    for (const Theme& theme : builtin_themes) looks.push_back({theme.name, &theme, true});
    enum class Step {
        focusedPress,
        pressTakingFocus,
        release,
        examplePress,
        renamedRow,
        renamedSelectedRow,
        newProcess,
        statusOnly,
        statusPastItsBox,
    };
    struct Case {
        const char* what;
        Step step;
        bool small;  // fewer than a quarter of the full frame's requests
    } cases[] = {
        {"press on the focused Refresh", Step::focusedPress, true},
        {"press that takes the focus from the list", Step::pressTakingFocus, false},
        {"release after the press", Step::release, true},
        {"press on the example button", Step::examplePress, false},
        {"snapshot with one shown process renamed", Step::renamedRow, true},
        {"snapshot with the selected process renamed", Step::renamedSelectedRow, true},
        {"snapshot with one process more", Step::newProcess, false},
        {"a new status line alone", Step::statusOnly, true},
        {"a status line whose ink runs past its box", Step::statusPastItsBox, true},
    };
    for (const Look& look : looks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << look.name << ": " << c.what);
            useTheme(look.theme);
            roundedLook().enabled = look.rounded;
            for (int i = 0; i < 12; ++i)
                proc.process(10 + i, "daemon-" + std::to_string(i), std::to_string(100 * i));
            show(60);
            MainWindow& m = main_window();
            m.refresh_button->onClick = [] {};
            m.example_button->onClick = [] {};
            if (c.step != Step::pressTakingFocus) {
                buttonEvent(ButtonPress, 210, 562);
                buttonEvent(ButtonRelease, 210, 562);
            }
            // The renamed process is the fourth oldest; its row's grid line
            // lies on the selection's.
            if (c.step == Step::renamedSelectedRow) selectRow(*m.list_view, 3);
            liveSnapshot();
            if (c.step == Step::release) buttonEvent(ButtonPress, 210, 562);
            const unsigned long frames = m.frames_drawn;
            const unsigned long first = NextRequest(display);
            switch (c.step) {
                case Step::focusedPress:
                case Step::pressTakingFocus:
                    EXPECT_EQ(buttonEvent(ButtonPress, 210, 562), EventOutcome::redrawn);
                    break;
                case Step::release:
                    EXPECT_EQ(buttonEvent(ButtonRelease, 210, 562), EventOutcome::redrawn);
                    break;
                case Step::examplePress:
                    EXPECT_EQ(buttonEvent(ButtonPress, 380, 562), EventOutcome::redrawn);
                    break;
                case Step::renamedRow:
                case Step::renamedSelectedRow:
                    proc.process(13, "renamed", "300");
                    liveSnapshot();
                    break;
                case Step::statusOnly:
                    show_status("another status line");
                    redraw_changed();
                    break;
                case Step::statusPastItsBox:
                    show_status(std::string(200, 'W'));
                    redraw_changed();
                    break;
                case Step::newProcess:
                    proc.process(99, "newcomer", "999999");
                    liveSnapshot();
                    break;
            }
            const unsigned long requests = NextRequest(display) - first;
            EXPECT_EQ(m.frames_drawn, frames + 1);
            const std::vector<char> shown = drawableBytes(m.window);
            const std::vector<char> kept = drawableBytes(windowSnapshot().pixmap);

            const unsigned long fullFirst = NextRequest(display);
            redraw_all();
            const unsigned long fullRequests = NextRequest(display) - fullFirst;
            const std::vector<char> full = drawableBytes(m.window);
            ASSERT_FALSE(full.empty());
            if (c.small) {
                EXPECT_LT(requests, fullRequests / 4)
                    << requests << " requests against " << fullRequests;
            }
            for (const std::vector<char>* picture : {&shown, &kept}) {
                ASSERT_EQ(picture->size(), full.size());
                size_t at = 0;
                while (at < full.size() && (*picture)[at] == full[at]) ++at;
                EXPECT_EQ(at, full.size())
                    << (picture == &shown ? "window" : "snapshot")
                    << ": first different byte at row " << at / (960 * 4) << ", column "
                    << at % (960 * 4) / 4;
            }
            buttonEvent(ButtonRelease, 210, 562);
            buttonEvent(ButtonRelease, 380, 562);
            proc.end(99);
            hide();
        }
    }
}

// A status line too long for its box runs on to the window's edge; once it
// is shorter again, nothing of it is left past the box, after a partial
// frame as after a full one, in both looks.
TEST_F(FrameCost, AShortenedStatusLineLeavesNothingPastItsBox) {
    renderMode() = RenderMode::retained;
    const Theme* nord = &builtin_themes[*find_theme("nord")];
    for (const Theme* theme : {static_cast<const Theme*>(nullptr), nord}) {
        for (const bool partial : {true, false}) {
            SCOPED_TRACE(testing::Message() << (theme ? "rounded" : "flat")
                                            << (partial ? ", partial frame" : ", full frame"));
            useTheme(theme);
            show();
            MainWindow& m = main_window();
            const Widget& status = m.status_label->base;
            show_status(std::string(200, 'W'));
            redraw_changed();
            show_status("short");
            partial ? redraw_changed() : redraw_all();
            XSync(display, False);
            XImage* corner = XGetImage(display, m.window, 959, 0, 1, 1, AllPlanes, ZPixmap);
            ASSERT_NE(corner, nullptr);
            const unsigned long background = XGetPixel(corner, 0, 0);
            XDestroyImage(corner);
            const int from = status.right + 1, rows = widgetHeight(status);
            XImage* image = XGetImage(display, m.window, from, status.top, unsigned(960 - from),
                                      unsigned(rows), AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            int inked = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 960 - from; ++x)
                    inked += XGetPixel(image, x, y) != background;
            XDestroyImage(image);
            EXPECT_EQ(inked, 0);
            hide();
        }
    }
}

// A rounded frame paints every pixel of the window again: the clear around
// the list and the list's own fill leave nothing of what was there.
TEST_F(FrameCost, ARoundedFrameLeavesNothingOfThePreviousPicture) {
    renderMode() = RenderMode::retained;
    useTheme(&builtin_themes[*find_theme("nord")]);
    show();
    MainWindow& m = main_window();
    constexpr unsigned long stale = 0x123457;  // in no theme
    for (bool listShown : {true, false}) {
        SCOPED_TRACE(listShown ? "list shown" : "list hidden");
        m.list_view->base.visible = listShown;
        XSetForeground(display, m.gc, stale);
        XFillRectangle(display, m.window, m.gc, 0, 0, 960, 680);
        redraw_all();
        XSync(display, False);
        XImage* image = XGetImage(display, m.window, 0, 0, 960, 680, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        int left = 0;
        for (int y = 0; y < 680; ++y)
            for (int x = 0; x < 960; ++x) left += (XGetPixel(image, x, y) & 0xffffff) == stale;
        XDestroyImage(image);
        EXPECT_EQ(left, 0);
    }
    hide();
}

}  // namespace
