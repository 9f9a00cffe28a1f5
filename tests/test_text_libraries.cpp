// Xft, fontconfig and FriBidi are opened the first time text needs them:
// the real graytop's mappings show which of them a run loaded, and a
// library that cannot be opened leaves the core fonts drawing what they can,
// "?" for the rest, after one warning.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/files.h"
#include "support/sleepers.h"
#include "support/xserver.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/glyphs_layout.h"
#include "toolkit/text_libraries.h"

namespace {

const std::string kHebrew = "\xd7\x90\xd7\x91\xd7\x92";  // alef bet gimel
const std::string kGrin = "\xf0\x9f\x98\x80";            // U+1F600, which no core font has

// Which of the text libraries (and freetype, which only Xft brings) the
// mappings of a process hold.
struct Loaded {
    bool xft = false, fontconfig = false, fribidi = false, freetype = false;
    bool operator==(const Loaded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Loaded& l) {
    return os << "xft " << l.xft << " fontconfig " << l.fontconfig << " fribidi " << l.fribidi
              << " freetype " << l.freetype;
}

Loaded loadedBy(pid_t pid) {
    const std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps");
    auto has = [&](const char* name) { return maps.find(name) != std::string::npos; };
    return {has("/libXft.so"), has("/libfontconfig.so"), has("/libfribidi.so"),
            has("/libfreetype.so")};
}

// The real graytop's window on the test server, its first frame drawn.
class TextLibrariesWindow : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    void TearDown() override {
        if (child.pid > 0) waitChild(child, 0.1);
        if (display != nullptr) XCloseDisplay(display);
    }

    // Starts it, waits for its map, its first table and a frame on the
    // window (more than its background's one colour), then a little more
    // for the rest of that frame.
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        ASSERT_TRUE(startChild(graytopArgv(args), displayEnvironment(env), child));
        const bool mapped = waitUntil([&] {
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display))
                    window = e.xmap.window;
            }
            return window != 0;
        });
        ASSERT_TRUE(mapped) << readFile(child.errPath);
        ASSERT_TRUE(waitUntil([&] { return readFile(child.outPath).find(tableHeader) != std::string::npos; }))
            << readFile(child.errPath);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
        ASSERT_TRUE(waitUntil([&] {
            const unsigned long ground = pixelAt(display, window, 0, 0);
            return pixelsOtherThan(display, window, 0, 0, a.width, a.height, ground) > 0;
        }));
        usleep(300 * 1000);
        width = a.width;
        height = a.height;
    }

    Display* display = nullptr;
    Window window = 0;
    int width = 0, height = 0;
    Child child;
};

}  // namespace

// No window, no text: a batch run (kept alive by --refresh) maps none of them.
TEST(TextLibraries, ABatchRunLoadsNone) {
    Child child;
    ASSERT_TRUE(startChild(graytopArgv({"--batch", "--refresh", "0.1"}), baseEnvironment(), child));
    ASSERT_TRUE(waitUntil([&] {
        const std::string out = readFile(child.outPath);
        return out.find(tableHeader) != out.rfind(tableHeader);  // a second table
    })) << readFile(child.errPath);
    EXPECT_EQ(loadedBy(child.pid), Loaded{});
    waitChild(child, 0.1);
}

// What the window's texts need, and nothing more: the core fonts draw ASCII
// and Hebrew at scale 1, an outline face draws scale 2, a fallback face the
// emoji; FriBidi comes only with right-to-left text.
TEST_F(TextLibrariesWindow, EachRunLoadsOnlyWhatItsTextsNeed) {
    struct Case {
        const char* what;
        std::string name;  // of a child the filter keeps in the list
        const char* scale;
        Loaded loaded;
    };
    const Case cases[] = {
        {"ASCII at scale 1", "plain-ascii", "1", {}},
        {"ASCII at scale 2", "plain-ascii", "2", {true, true, false, true}},
        {"Hebrew at scale 1", "he-" + kHebrew, "1", {false, false, true, false}},
        // An emoji is no right-to-left character: FriBidi is not even asked.
        {"an emoji at scale 1", "em-" + kGrin, "1", {true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NamedChild named(c.name.c_str());
        ASSERT_GT(named.pid, 0);
        window = 0;
        ASSERT_NO_FATAL_FAILURE(start({"--scale", c.scale, "--filter", c.name}));
        EXPECT_EQ(loadedBy(child.pid), c.loaded);
        EXPECT_EQ(readFile(child.errPath), "");
        waitChild(child, 0.1);
        child = Child{};
    }
}

// A library that cannot be opened (a broken file under its soname first on
// the library path): one warning, whatever the texts ask of it, and the
// window still maps and draws its text with the core fonts.
TEST_F(TextLibrariesWindow, ALibraryThatCannotBeOpenedWarnsOnce) {
    const std::string dir = makeScratchDir("broken-text-libraries");
    struct Case {
        const char* soname;
        std::string name;
        const char* scale;
        const char* consequence;
    };
    const Case cases[] = {
        {"libXft.so.2", "em-" + kGrin, "2", "characters the core fonts lack show as ?"},
        {"libfribidi.so.0", "he-" + kHebrew, "1", "right-to-left text keeps its logical order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        const std::string folder = dir + "/" + c.soname;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        writeFile(folder + "/" + c.soname, "not a shared object\n");
        const NamedChild named(c.name.c_str());
        ASSERT_GT(named.pid, 0);
        window = 0;
        ASSERT_NO_FATAL_FAILURE(
            start({"--scale", c.scale, "--filter", c.name}, {"LD_LIBRARY_PATH=" + folder}));
        const std::string err = readFile(child.errPath);
        // The loader's own words for the broken file in the middle.
        const std::string head = "warning: text library not loaded (" + folder + "/" + c.soname + ": ";
        const std::string tail = std::string("); ") + c.consequence + "\n";
        EXPECT_EQ(err.rfind(head, 0), 0u) << err;
        EXPECT_TRUE(err.size() > head.size() + tail.size() &&
                    err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Text in the list's rows: more colours than its ground's in the window.
        EXPECT_GT(pixelsOtherThan(display, window, 0, 0, width, height,
                                  pixelAt(display, window, 0, 0)),
                  0);
        EXPECT_FALSE(loadedBy(child.pid).xft && std::string(c.soname) == "libXft.so.2");
        waitChild(child, 0.1);
        child = Child{};
    }
}

// In this process, with Xft named by a soname that is not installed: the
// first text that needs it warns once, a character only a fallback face has
// draws as the core font's "?", and scale 2 takes the nearest fixed font.
TEST(TextLibraries, WithoutXftTheCoreFontsDrawAndTheRestIsAQuestionMark) {
    ASSERT_FALSE(textLibraryLoaded(TextLibrary::outline)) << "run this test on its own";
    setTextLibrarySoname(TextLibrary::outline, "libgraytop-not-installed.so.0");
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    StyleList list;
    list.display = display;
    list.screen = DefaultScreen(display);
    addStyle(list, "s", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1,
             scaledFontName(display, 13, 1));
    ASSERT_EQ(list.styles.size(), 1u);
    const XFontStruct* font = list.styles[0].font;

    // stderr to a file while the texts are laid out and drawn.
    const std::string errPath = makeScratchDir("text-libraries-err") + "/err";
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    TestCanvas canvas;
    openScratchCanvas(canvas, display, 200, 40);
    const unsigned long white = WhitePixel(display, list.screen);
    const unsigned long black = BlackPixel(display, list.screen);
    auto drawn = [&](const std::string& text) {
        fillRect({display, canvas.pixmap, canvas.gc}, 0, 0, 200, 40, white);
        drawString({display, canvas.pixmap, canvas.gc}, font, black, 10, 25, text);
        return grabPixels(display, canvas.pixmap, 0, 0, 200, 40);
    };
    const Grab grin = drawn("a" + kGrin + "b");
    const Grab twice = drawn(kGrin + kGrin);
    const std::string scaled = scaledFontName(display, 13, 2);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);

    EXPECT_TRUE(grin == drawn("a?b")) << pictureDifference(grin, drawn("a?b"));
    EXPECT_TRUE(twice == drawn("??"));
    EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), "a" + kGrin + "b"),
              textWidth(const_cast<XFontStruct*>(font), "a?b"));
    EXPECT_EQ(scaled.rfind("-misc-fixed-", 0), 0u) << scaled;
    EXPECT_FALSE(textLibraryLoaded(TextLibrary::outline));
    EXPECT_EQ(readFile(errPath),
              "warning: text library not loaded (libgraytop-not-installed.so.0: cannot open "
              "shared object file: No such file or directory); characters the core fonts lack "
              "show as ?\n");
    closeScratchCanvas(canvas);
}
