// Header clicks on the real graytop's window on the binary's private X
// server, sent by xdotool: each takes a snapshot whose table is in the new
// order, the header marks a sort other than the default, and a second
// click reverses it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/console_text.h"
#include "support/files.h"
#include "support/xserver.h"

namespace {

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The rows of the last table in text: pid and STARTED.
struct Row {
    int pid;
    std::string started;
};

std::vector<Row> lastTableRows(const std::string& text) {
    std::vector<Row> rows;
    const size_t at = text.rfind(tableHeader);
    if (at == std::string::npos) return rows;
    std::istringstream lines(text.substr(at + std::string(tableHeader).size()));
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 28) rows.push_back({std::atoi(line.c_str()), line.substr(9, 19)});
    return rows;
}

class SortE2E : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    void TearDown() override {
        if (child.pid > 0) waitChild(child, 0.1);
        if (display != nullptr) XCloseDisplay(display);
    }
    std::vector<std::string> environment() { return displayEnvironment({"TZ=UTC"}); }

    void start(const std::vector<std::string>& args) {
        ASSERT_TRUE(startChild(graytopArgv(args), environment(), child));
        const bool mapped = waitUntil([&] {
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && e.xmap.event == root) window = e.xmap.window;
            }
            return window != 0;
        });
        ASSERT_TRUE(mapped) << readFile(child.errPath);
        ASSERT_TRUE(waitUntil([&] { return occurrences(out(), "\n") >= 2; }, 10.0))
            << readFile(child.errPath);
    }
    std::string out() { return readFile(child.outPath); }
    bool waitForTables(size_t count) {
        // The header and the rows of a table arrive in one write.
        return waitUntil([&] { return occurrences(out(), tableHeader) >= count; }, 10.0);
    }
    void clickAt(int x, int y) {
        const ChildResult r =
            runChild({"/usr/bin/env", "xdotool", "mousemove", "--window", std::to_string(window),
                      std::to_string(x), std::to_string(y), "click", "1"},
                     environment(), 10.0);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::vector<unsigned long> pixels(int x, int y, int w, int h) {
        return pixelValues(display, window, x, y, w, h);
    }
    // Waits until the box shows pixels, or until it shows others than them.
    bool waitForBox(int x, int y, int w, int h, const std::vector<unsigned long>& them,
                    bool same) {
        return waitUntil([&] { return (pixels(x, y, w, h) == them) == same; }, 5.0);
    }

    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    Child child;
};

// The default layout at 960x680: the list's header runs along y 71..89, PID
// from x 22 (90 wide), AGE from x 302. The boxes right of the titles hold
// the mark.
constexpr int headerY = 80;
constexpr int pidX = 60, ageX = 330;
constexpr int markY = 72, markH = 17;
constexpr int pidMarkX = 46, ageMarkX = 326, markW = 40;

TEST_F(SortE2E, HeaderClicksSortMarkAndReverse) {
    start({"--top", "6"});
    if (HasFatalFailure()) return;
    const std::vector<unsigned long> pidPlain = pixels(pidMarkX, markY, markW, markH);
    const std::vector<unsigned long> agePlain = pixels(ageMarkX, markY, markW, markH);

    // AGE's first click reverses the default: the youngest first.
    clickAt(ageX, headerY);
    ASSERT_TRUE(waitForTables(2));
    std::vector<Row> rows = lastTableRows(out());
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1].started, rows[i].started) << rows[i].pid;
    EXPECT_TRUE(waitForBox(ageMarkX, markY, markW, markH, agePlain, false)) << "no mark on AGE";
    EXPECT_EQ(pixels(pidMarkX, markY, markW, markH), pidPlain);

    // Again: the default order, and no mark.
    clickAt(ageX, headerY);
    ASSERT_TRUE(waitForTables(3));
    rows = lastTableRows(out());
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].started, rows[i].started) << rows[i].pid;
    EXPECT_TRUE(waitForBox(ageMarkX, markY, markW, markH, agePlain, true)) << "AGE kept a mark";

    // PID: smallest first, marked; the second click: biggest first, the
    // mark turned round.
    clickAt(pidX, headerY);
    ASSERT_TRUE(waitForTables(4));
    rows = lastTableRows(out());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].pid, 1);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].pid, rows[i].pid);
    ASSERT_TRUE(waitForBox(pidMarkX, markY, markW, markH, pidPlain, false)) << "no mark on PID";
    const std::vector<unsigned long> pidUp = pixels(pidMarkX, markY, markW, markH);

    clickAt(pidX, headerY);
    ASSERT_TRUE(waitForTables(5));
    rows = lastTableRows(out());
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i - 1].pid, rows[i].pid);
    EXPECT_TRUE(waitForBox(pidMarkX, markY, markW, markH, pidUp, false)) << "the mark stayed";
    EXPECT_NE(pixels(pidMarkX, markY, markW, markH), pidPlain);

    // A click on a row is no header click: it prints no table.
    const size_t tables = occurrences(out(), tableHeader);
    clickAt(pidX, 110);
    EXPECT_FALSE(waitUntil([&] { return occurrences(out(), tableHeader) > tables; }, 1.0));

    EXPECT_EQ(readFile(child.errPath), "");
}

// The cells of a column of the last table, between two offsets of its lines.
std::vector<std::string> lastTableCells(const std::string& text, size_t from, size_t length) {
    std::vector<std::string> cells;
    const size_t at = text.rfind("    PID  USER");
    if (at == std::string::npos) return cells;
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.size() > from)
        cells.push_back(line.substr(from, length));
    return cells;
}

double kibOf(const std::string& cell) {
    const double number = std::atof(cell.c_str());
    switch (cell.empty() ? 'K' : cell.back()) {
        case 'M': return number * 1024;
        case 'G': return number * 1024 * 1024;
        default: return number;
    }
}

// The chosen columns in the window: the first table by %CPU, biggest first,
// then a click on RSS's title sorts by RSS.
TEST_F(SortE2E, AClickOnAChosenColumnSortsByIt) {
    start({"--top", "8", "--columns", "pid,user,age,cpu,rss,unit,args", "--sort", "cpu"});
    if (HasFatalFailure()) return;
    std::string text = out();
    EXPECT_EQ(
        text.substr(0, text.find('\n')),
        "    PID  USER          AGE              %CPU     RSS  UNIT                      ARGS");
    const std::vector<std::string> shares = lastTableCells(text, 39, 5);
    ASSERT_EQ(shares.size(), 8u);
    for (size_t i = 1; i < shares.size(); ++i)
        EXPECT_GE(std::atof(shares[i - 1].c_str()), std::atof(shares[i].c_str())) << shares[i];

    // PID 90, USER 110, AGE 140 and %CPU 60 wide from x 22: RSS from 422.
    clickAt(440, headerY);
    ASSERT_TRUE(waitUntil([&] { return occurrences(out(), "    PID  USER") >= 2; }, 10.0));
    text = out();
    const std::vector<std::string> sizes = lastTableCells(text, 46, 6);
    ASSERT_EQ(sizes.size(), 8u);
    // Whole numbers from 10 up: a row may round to one below the next.
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_GE(kibOf(sizes[i - 1]) * 1.06, kibOf(sizes[i])) << sizes[i - 1] << " " << sizes[i];
    EXPECT_EQ(readFile(child.errPath), "");
}

}  // namespace
