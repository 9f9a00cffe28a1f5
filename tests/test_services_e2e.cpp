// The real executable's background services on the test Xvfb: screenshot,
// metric log, stop signals, and the capture that cannot read its window.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "support/child.h"
#include "support/console_text.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/xserver.h"
#include "support/xvfb.h"

namespace {

const std::string header = "timestamp,app,event,process_count,procs_running\n";

bool is_number(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Rows carry the wall-clock time and live counts; keep only their shape: a
// whole row ",sample,<number>,<number>\n" ends in ",sample,N,N\n".
std::string row_shapes(const std::string& text) {
    const std::string masked = maskTimes(text);
    std::string out;
    for (std::size_t start = 0; start < masked.size();) {
        std::size_t end = masked.find('\n', start);
        const bool whole = end != std::string::npos;
        if (!whole) end = masked.size();
        std::string line = masked.substr(start, end - start);
        const std::size_t at = line.find(",sample,");
        if (whole && at != std::string::npos) {
            const std::string counts = line.substr(at + 8);
            const std::size_t comma = counts.find(',');
            if (comma != std::string::npos && is_number(counts.substr(0, comma)) &&
                is_number(counts.substr(comma + 1)))
                line = line.substr(0, at) + ",sample,N,N";
        }
        out += line;
        if (whole) out += '\n';
        start = end + 1;
    }
    return out;
}

// A connection for looking at the server, kept for the whole test process.
Display* lookup_display() {
    static Display* display = openTestDisplay();
    return display;
}

// Finds the graytop window on the test server by its title.
Window find_window(Display* display, double timeout) {
    const double deadline = monotonicSeconds() + timeout;
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                    const bool match = std::string(name) == "graytop - marrowsuite";
                    XFree(name);
                    if (match) {
                        const Window found = children[i];
                        XFree(children);
                        return found;
                    }
                }
            }
            if (children != nullptr) XFree(children);
        }
        usleep(10000);
    } while (monotonicSeconds() < deadline);
    return 0;
}

TEST(ScreenshotRun, WritesTheWindowWithItsBackground) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::uint32_t background;
    };
    const Case cases[] = {
        {"no theme", {}, 0xFFFFFF},
        {"nord", {"--theme", "nord"}, 0x2E3440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = makeScratchDir("graytop-e2e");
        const std::string path = dir + "/new/deeper/shot.png";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--screenshot", path});
        const double start = monotonicSeconds();
        const ChildResult run = runChild(graytopArgv(args), displayEnvironment(), 20);
        const double took = monotonicSeconds() - start;
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("screenshot written to " + path + "\n"), std::string::npos)
            << run.err;
        EXPECT_GE(took, 2.3) << "settle delay and the pause before the first attempt";

        Picture picture;
        std::string error;
        ASSERT_TRUE(decodePng(path, picture, error)) << error;
        EXPECT_EQ(picture.width, 960u);
        EXPECT_EQ(picture.height, 680u);
        // Corners and margins lie outside every widget.
        for (auto [x, y] : {std::pair{1u, 1u}, {958u, 1u}, {1u, 678u}, {958u, 678u}, {2u, 300u}})
            EXPECT_EQ(picture.at(x, y), c.background) << x << "," << y;
        // The widgets were drawn: not every pixel is the background.
        bool drawn = false;
        for (unsigned y = 0; y < picture.height && !drawn; ++y)
            for (unsigned x = 0; x < picture.width && !drawn; ++x)
                drawn = picture.at(x, y) != c.background;
        EXPECT_TRUE(drawn);
    }
}

TEST(ScreenshotRun, QuietSuppressesTheConfirmationAndNoLogAppears) {
    const std::string dir = makeScratchDir("graytop-e2e");
    const std::string path = dir + "/shot.png";
    const ChildResult run =
        runChild(graytopArgv({"--quiet", "--screenshot", path}), displayEnvironment(), 20);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("screenshot written"), std::string::npos) << run.err;
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(std::system(("test \"$(ls -A " + dir + ")\" = shot.png").c_str()), 0);
}

// A FIFO as the picture must not hold the worker (and with it the display
// lock) in open(): it is refused like any path that cannot be written.
TEST(ScreenshotRun, FifoIsRefusedWithStatusOneAndTheShutdownRow) {
    const std::string dir = makeScratchDir("graytop-e2e");
    const std::string shot = dir + "/shot.png";
    ASSERT_EQ(mkfifo(shot.c_str(), 0600), 0);
    const ChildResult run =
        runChild(graytopArgv({"--logging", dir + "/run.csv", "--screenshot", shot}),
                 displayEnvironment(), 20);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: cannot write screenshot " + shot + "\n");
    EXPECT_EQ(row_shapes(readFile(dir + "/run.csv")),
              header + "T,graytop,sample,N,N\nT,graytop,shutdown,,\n");
}

// Standard output a pipe whose reader is gone: the tables are lost, the run
// is not.
TEST(ScreenshotRun, ClosedStandardOutputEndsNothing) {
    const std::string dir = makeScratchDir("graytop-e2e");
    Child child;
    child.closedStdout = true;
    ASSERT_TRUE(startChild(
        graytopArgv({"--logging", dir + "/run.csv", "--screenshot", dir + "/shot.png"}),
        displayEnvironment(), child));
    const ChildResult run = waitChild(child, 20);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fileExists(dir + "/shot.png"));
    EXPECT_EQ(row_shapes(readFile(dir + "/run.csv")),
              header + "T,graytop,sample,N,N\nT,graytop,shutdown,,\n");
}

// A standard descriptor closed outright, not a pipe: the next descriptor
// opened would take its number (the X connection's, for standard output),
// so the run must still end by itself with its picture.
TEST(ScreenshotRun, ClosedStandardDescriptorsEndNothing) {
    for (const char* redirect : {">&-", "<&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(redirect);
        const std::string dir = makeScratchDir("graytop-e2e");
        const std::string shot = dir + "/shot.png";
        const ChildResult run =
            runChild({"/bin/sh", "-c", std::string("exec \"$0\" --screenshot \"$1\" ") + redirect,
                      GRAYTOP_EXE, shot},
                     displayEnvironment(), 20);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.err;
        Picture picture;
        std::string error;
        ASSERT_TRUE(decodePng(shot, picture, error)) << error;
        EXPECT_EQ(picture.width, 960u);
    }
}

// A one-shot run loses no table to a reader that reads only at the end: the
// run waits for it before it ends.
TEST(ScreenshotRun, LateReaderStillGetsEveryTable) {
    const std::string dir = makeScratchDir("graytop-e2e");
    Child child;
    child.pipedStdout = true;
    ASSERT_TRUE(startChild(graytopArgv({"--refresh", "0.1", "--screenshot", dir + "/shot.png"}),
                           displayEnvironment(), child));
    ASSERT_EQ(fcntl(child.stdoutReader, F_SETPIPE_SZ, 4096), 4096);  // full after four tables
    usleep(3500000);  // the screenshot is taken meanwhile
    const std::string text = readUntilEnd(child.stdoutReader);
    close(child.stdoutReader);
    const ChildResult run = waitChild(child, 20);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fileExists(dir + "/shot.png"));
    std::string bad;
    // The pipe holds four; about twenty are taken before the screenshot.
    EXPECT_GE(countWholeTables(text, bad), 6) << bad;
}

// Standard output as the screenshot's own file: the file is the picture
// alone, without a table inside it.
TEST(ScreenshotRun, StandardOutputAsThePictureGetsNoTables) {
    const ChildResult run =
        runChild(graytopArgv({"--screenshot", "/dev/stdout"}), displayEnvironment(), 20);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("PID"), std::string::npos);
    const std::string path = makeScratchDir("graytop-e2e") + "/out.png";
    writeFile(path, run.out);
    Picture picture;
    std::string error;
    ASSERT_TRUE(decodePng(path, picture, error)) << error;
    EXPECT_EQ(picture.width, 960u);
}

// Large windows on screens of their own: a default size that would run off
// the screen at 20,20 shrinks to fit there, a --geometry that fits only at
// 0,0 opens there, and each is captured whole.
constexpr const char* kEveryColumn = "pid,user,started,age,state,time,cpu,rss,unit,command,args";

TEST(ScreenshotRun, WindowsOpenWhollyOnTheScreenAndAreCaptured) {
    struct Case {
        const char* name;
        int screen_width, screen_height;
        std::vector<std::string> args;
        std::string resources;
        int x, y, width, height;
    } cases[] = {
        {"--scale 2", 1920, 1200, {"--scale", "2"}, "", 20, 20, 1898, 1178},
        {"Xft.dpi: 384", 3840, 2160, {}, "Xft.dpi:\t384\n", 20, 20, 3818, 2138},
        {"--geometry 1259x150", 1280, 1024, {"--geometry", "1259x150"}, "", 0, 0, 1259, 150},
        // Every column asks for more than the default width: the window's
        // least size, where the screen has room for it.
        {"every column", 1600, 1200, {"--columns", kEveryColumn}, "", 20, 20, 1238, 680},
        {"every column, a narrow screen", 1024, 768, {"--columns", kEveryColumn}, "", 20, 20,
         1002, 680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server;
        std::string error;
        ASSERT_TRUE(startXServer(24, server, error, c.screen_width, c.screen_height)) << error;
        Display* display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        const Window root = DefaultRootWindow(display);
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.resources.data()),
                        int(c.resources.size()));
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);

        const std::string shot = makeScratchDir("graytop-e2e") + "/shot.png";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--screenshot", shot});
        std::vector<std::string> env = baseEnvironment();
        env.push_back("DISPLAY=" + server.name);
        const ChildResult run = runChild(graytopArgv(args), env, 60);
        EXPECT_EQ(run.status, 0) << run.err;
        XCreateWindowEvent created{};
        while (XPending(display) > 0 && created.window == 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) created = event.xcreatewindow;
        }
        XCloseDisplay(display);
        stopXServer(server);
        EXPECT_EQ(created.x, c.x);
        EXPECT_EQ(created.y, c.y);
        EXPECT_EQ(created.width, c.width);
        EXPECT_EQ(created.height, c.height);
        EXPECT_EQ(created.border_width, 1);
        Picture picture;
        ASSERT_TRUE(decodePng(shot, picture, error)) << error;
        EXPECT_EQ(picture.width, unsigned(c.width));
        EXPECT_EQ(picture.height, unsigned(c.height));
    }
}

TEST(LoggingRun, HalfSecondSamplesUntilTheScreenshot) {
    const std::string dir = makeScratchDir("graytop-e2e");
    const std::string log = dir + "/logs/run.csv";
    const ChildResult run = runChild(
        graytopArgv({"--logging", log, "--interval", "0.5", "--screenshot", dir + "/shot.png"}),
        displayEnvironment(), 20);
    ASSERT_EQ(run.status, 0) << run.err;
    // At 0, 0.5, 1.0 and 1.5 s; the screenshot at 2.0 s comes before a fifth.
    EXPECT_EQ(row_shapes(readFile(log)), header +
                                             "T,graytop,sample,N,N\n"
                                             "T,graytop,sample,N,N\n"
                                             "T,graytop,sample,N,N\n"
                                             "T,graytop,sample,N,N\n"
                                             "T,graytop,shutdown,,\n");
}

TEST(LoggingRun, ForeignLogIsRefusedBeforeTheWindowAppears) {
    const std::string dir = makeScratchDir("graytop-e2e");
    const std::string log = dir + "/run.csv";
    {
        std::FILE* f = std::fopen(log.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("timestamp,app,event\n", f);
        std::fclose(f);
    }
    const ChildResult run = runChild(graytopArgv({"--logging", log}), displayEnvironment(), 20);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "error: logging file " + log +
                           " exists with different header 'timestamp,app,event', expected "
                           "'timestamp,app,event,process_count,procs_running'; refusing to "
                           "append/truncate\n");
    EXPECT_EQ(readFile(log), "timestamp,app,event\n");
}

// Paths that cannot take a log end the run before the window appears, and
// never wait: a FIFO would stop the start-up for good.
TEST(LoggingRun, LogThatCannotBeWrittenIsRefusedWithStatusTwo) {
    const std::string dir = makeScratchDir("graytop-e2e");
    ASSERT_EQ(mkfifo((dir + "/fifo.csv").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {dir + "/fifo.csv", "error: log file '" + dir + "/fifo.csv' is a FIFO or a socket\n"},
        {"/dev/full", "error: cannot write logging file /dev/full: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult run =
            runChild(graytopArgv({"--logging", c.path}), displayEnvironment(), 20);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
    }
}

// Two runs started together on one new log: the header check and write hold
// the file's lock, so the one that comes second finds the header and adds
// only its rows. The test holds the lock first, so both runs are at that
// point together. Each run has a server of its own: two windows at the same
// place would cover each other, and a covered window takes no screenshot.
TEST(LoggingRun, TwoRunsStartingOnOneNewLogWriteOneHeader) {
    const std::string dir = makeScratchDir("graytop-e2e");
    const std::string log = dir + "/run.csv";
    writeFile(log, "");
    XServer second;
    std::string error;
    ASSERT_TRUE(startXServer(24, second, error)) << error;
    const std::vector<std::string> environments[2] = {
        displayEnvironment(), baseEnvironment({"DISPLAY=" + second.name})};
    const int held = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Child runs[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(startChild(graytopArgv({"--logging", log, "--interval", "0.5", "--screenshot",
                                            dir + "/shot" + std::to_string(i) + ".png"}),
                               environments[i], runs[i]));
    }
    usleep(1000000);
    EXPECT_EQ(readFile(log), "") << "both runs wait for the lock";
    flock(held, LOCK_UN);
    close(held);
    for (Child& run : runs) {
        const ChildResult result = waitChild(run, 20);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    stopXServer(second);
    const std::string text = row_shapes(readFile(log));
    EXPECT_EQ(text.rfind(header, 0), 0u) << text;
    std::size_t headers = 0;
    for (std::size_t at = 0; (at = text.find(header, at)) != std::string::npos;
         at += header.size())
        ++headers;
    EXPECT_EQ(headers, 1u) << text;
    // Each run's own rows: eight samples and two shutdown rows.
    std::size_t samples = 0, shutdowns = 0;
    for (std::size_t at = 0; (at = text.find("T,graytop,sample,N,N\n", at)) != std::string::npos;
         ++at)
        ++samples;
    for (std::size_t at = 0; (at = text.find("T,graytop,shutdown,,\n", at)) != std::string::npos;
         ++at)
        ++shutdowns;
    EXPECT_EQ(samples, 8u) << text;
    EXPECT_EQ(shutdowns, 2u) << text;
}

// Waits (up to a generous deadline) until the log holds a sample row.
bool wait_for_sample(const std::string& log) {
    const double deadline = monotonicSeconds() + 20;
    while (readFile(log).find(",sample,") == std::string::npos) {
        if (monotonicSeconds() > deadline) return false;
        usleep(10000);
    }
    return true;
}

TEST(StopSignal, EndsALongWaitAtOnceWithAShutdownRow) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string log = makeScratchDir("graytop-e2e") + "/run.csv";
        Child child;
        ASSERT_TRUE(startChild(graytopArgv({"--logging", log, "--interval", "3600"}),
                               displayEnvironment(), child));
        // The first sample is written at once; then the worker waits an hour.
        ASSERT_TRUE(wait_for_sample(log));
        usleep(200000);
        const double sent = monotonicSeconds();
        kill(child.pid, sig);
        const ChildResult run = waitChild(child, 10);
        const double took = monotonicSeconds() - sent;
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_LT(took, 2.0) << "woken by the signal, not by the hour's time-out";
        EXPECT_EQ(row_shapes(readFile(log)),
                  header + "T,graytop,sample,N,N\nT,graytop,shutdown,,\n");
    }
}

// CPU time (user + system, in clock ticks) a process has used so far.
long cpu_ticks(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // (3) state is the first field after the name; (14) utime, (15) stime.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) stime = std::stol(field);
    }
    return utime + stime;
}

TEST(StopSignal, EndlessIntervalWaitsWithoutSpinning) {
    for (const char* interval : {"inf", "1e300"}) {
        SCOPED_TRACE(interval);
        const std::string log = makeScratchDir("graytop-e2e") + "/run.csv";
        Child child;
        ASSERT_TRUE(startChild(graytopArgv({"--logging", log, "--interval", interval}),
                               displayEnvironment(), child));
        // The worker has started; then give the first snapshot time to finish.
        ASSERT_TRUE(wait_for_sample(log));
        ASSERT_NE(find_window(lookup_display(), 20), 0u);
        usleep(500000);
        const long before = cpu_ticks(child.pid);
        usleep(1000000);
        const long used = cpu_ticks(child.pid) - before;
        kill(child.pid, SIGTERM);
        const ChildResult run = waitChild(child, 5);
        EXPECT_GE(before, 0);
        EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 10) << "a busy loop would use the whole second";
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(row_shapes(readFile(log)),
                  header + "T,graytop,sample,N,N\nT,graytop,shutdown,,\n");
    }
}

TEST(StopSignal, WithoutServicesSigintKeepsItsDefaultAction) {
    const std::string dir = makeScratchDir("graytop-e2e");
    Child child;
    std::vector<std::string> argv = graytopArgv({});
    ASSERT_TRUE(startChild(argv, displayEnvironment(), child));
    // The title is set after the start-up step that would install handlers.
    ASSERT_NE(find_window(lookup_display(), 20), 0u);
    kill(child.pid, SIGINT);
    const ChildResult run = waitChild(child, 5);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, SIGINT);
}

// The window is larger than the 1280x1024 screen, so XGetImage fails with
// BadMatch. That must be reported, never end the process with Xlib's fatal
// handler or an I/O error, on every run.
TEST(FailingCapture, ReportsXGetImageFailedEveryTime) {
    constexpr int runs = 20, together = 5;
    for (int batch = 0; batch < runs / together; ++batch) {
        std::vector<Child> children(together);
        std::vector<std::string> logs;
        for (Child& child : children) {
            const std::string dir = makeScratchDir("graytop-e2e");
            logs.push_back(dir + "/run.csv");
            ASSERT_TRUE(startChild(graytopArgv({"--geometry", "1400x1100", "--logging",
                                                logs.back(), "--screenshot", dir + "/shot.png"}),
                                   displayEnvironment(), child));
        }
        for (int i = 0; i < together; ++i) {
            SCOPED_TRACE(batch * together + i);
            const ChildResult run = waitChild(children[i], 30);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.signal, 0);
            EXPECT_NE(run.err.find("error: XGetImage failed\n"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("XIO"), std::string::npos) << run.err;
            const std::string text = readFile(logs[i]);
            EXPECT_TRUE(text.ends_with(",graytop,shutdown,,\n")) << text;
        }
    }
}

// Another client's window of one colour over part of graytop's, without a
// window manager. A stubborn one raises itself again whenever something
// comes over it, so graytop cannot stay on top; a refusing one also takes
// the root's substructure redirect, as a window manager does, and grants no
// request, so graytop's raise never happens.
enum class CoverKind { still, stubborn, refusing };

struct Cover {
    std::atomic<bool> stop{false};
    std::thread thread;

    // Returns once the window is on the screen; false when it could not be made.
    bool start(int x, int y, int w, int h, unsigned long pixel, CoverKind kind) {
        Display* display = openTestDisplay();
        if (display == nullptr) return false;
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                                                  unsigned(w), unsigned(h), 0, 0, pixel);
        XSelectInput(display, window, VisibilityChangeMask | StructureNotifyMask);
        XMapRaised(display, window);
        XEvent mapped;
        XWindowEvent(display, window, StructureNotifyMask, &mapped);
        if (kind == CoverKind::refusing) {
            XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
            XSync(display, False);
        }
        const bool stubborn = kind != CoverKind::still;
        // From here on only the thread uses the connection.
        thread = std::thread([=, this] {
            while (!stop) {
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (stubborn && event.type == VisibilityNotify &&
                        event.xvisibility.state != VisibilityUnobscured) {
                        XRaiseWindow(display, window);
                        XFlush(display);
                    }
                }
                usleep(1000);
            }
            XCloseDisplay(display);
        });
        return mapped.type == MapNotify;
    }
    ~Cover() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

// graytop's window, once it is on the screen.
Window viewable_window(Display* display) {
    const Window window = find_window(display, 20);
    if (window == 0) return 0;
    XWindowAttributes attributes{};
    const bool shown = waitUntil(
        [&] {
            return XGetWindowAttributes(display, window, &attributes) != 0 &&
                   attributes.map_state == IsViewable;
        },
        20.0);
    return shown ? window : 0;
}

// Starts graytop with args and, once its window is on the screen and before
// the settle delay is out, runs arrange on it: a change that came only
// during the capture would rightly spoil it. graytop is stopped once its
// window is on the screen, arranged, then let go, so however busy the
// machine, its capture begins with the arrangement already there. A run
// whose window came too late to be stopped before the settle is ended and
// started again; its capture is never looked at.
bool start_arranged(const std::vector<std::string>& args,
                    const std::function<bool(Window)>& arrange, Child& child) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const double start = monotonicSeconds();
        if (!startChild(graytopArgv(args), displayEnvironment(), child)) return false;
        const Window window = viewable_window(lookup_display());
        kill(child.pid, SIGSTOP);
        // Every thread stopped (or the process ended), nothing reaped.
        siginfo_t info{};
        const bool stopped =
            waitid(P_PID, id_t(child.pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
            info.si_code == CLD_STOPPED;
        // The worker's clock started after `start`: stopped before 2 s from
        // then, it had not begun to capture.
        if (window != 0 && stopped && monotonicSeconds() - start < 1.9) {
            const bool arranged = arrange(window);
            kill(child.pid, SIGCONT);
            return arranged;
        }
        kill(child.pid, SIGKILL);
        waitChild(child, 20);
        // The next look-up must not find this run's window.
        waitUntil([] { return find_window(lookup_display(), 0) == 0; }, 20.0);
    }
    ADD_FAILURE() << "graytop's window never came in time to be arranged before the settle";
    return false;
}

// The cover over graytop's window at window (180, 130) .. (480, 430), over
// the list.
bool start_covered(const std::vector<std::string>& args, CoverKind kind, Cover& cover,
                   Child& child) {
    return start_arranged(
        args, [&](Window) { return cover.start(200, 150, 300, 300, 0xFF00FF, kind); }, child);
}

TEST(CoveredWindow, IsRaisedAndDrawnBeforeTheCapture) {
    const std::string dir = makeScratchDir("graytop-e2e");
    const std::string shot = dir + "/shot.png";
    Child child;
    Cover cover;
    ASSERT_TRUE(start_covered({"--screenshot", shot}, CoverKind::still, cover, child));
    const ChildResult run = waitChild(child, 20);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "screenshot written to " + shot + "\n");
    Picture picture;
    std::string error;
    ASSERT_TRUE(decodePng(shot, picture, error)) << error;
    ASSERT_EQ(picture.width, 960u);
    int cover_pixels = 0, black = 0, drawn = 0;
    for (unsigned y = 130; y < 430; ++y)
        for (unsigned x = 180; x < 480; ++x) {
            const std::uint32_t p = picture.at(int(x), int(y));
            cover_pixels += p == 0xFF00FF;
            black += p == 0;
            drawn += p != 0xFFFFFF;
        }
    EXPECT_EQ(cover_pixels, 0) << "the other window is in the picture";
    EXPECT_LT(black, 300 * 300 / 10) << "a black block where the window was covered";
    EXPECT_GT(drawn, 0) << "the list's rows are drawn where the window was covered";
}

// Covered again right after the raise (the capture is spoiled), or never
// raised at all (the second's wait runs out): either way no file.
TEST(CoveredWindow, StillCoveredAfterTheRaiseWritesNoFile) {
    for (const CoverKind kind : {CoverKind::stubborn, CoverKind::refusing}) {
        SCOPED_TRACE(kind == CoverKind::stubborn ? "stubborn cover" : "raise refused");
        const std::string dir = makeScratchDir("graytop-e2e");
        const std::string shot = dir + "/shot.png";
        const std::string log = dir + "/run.csv";
        Child child;
        Cover cover;
        ASSERT_TRUE(start_covered({"--logging", log, "--screenshot", shot}, kind, cover, child));
        const ChildResult run = waitChild(child, 20);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "error: window is covered; screenshot not taken\n");
        EXPECT_FALSE(fileExists(shot));
        const std::string text = readFile(log);
        EXPECT_TRUE(text.ends_with(",graytop,shutdown,,\n")) << text;
    }
}

// The server calls a window partly obscured when only its border is: past
// the screen's edge (a 1259-wide window moved to 20,20 on the 1280-wide
// screen) or under a window that stays on top. Only the content area
// counts, so those are captured; the content under such a window is not.
TEST(CoveredWindow, OnlyTheContentAreaCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool past_the_edge;
        int cover_x, cover_y, cover_w;  // a square; 0 wide: none
        int status;
        std::string err;
    } cases[] = {
        {"border past the edge", {"--geometry", "1259x150"}, true, 0, 0, 0, 0, ""},
        {"border under a window", {}, false, 20, 100, 1, 0, ""},
        {"border past the edge, content under a window",
         {"--geometry", "1259x150"},
         true,
         600,
         100,
         50,
         1,
         "error: window is covered; screenshot not taken\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = makeScratchDir("graytop-e2e") + "/shot.png";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--screenshot", shot});
        Child child;
        Cover cover;
        auto arrange = [&](Window window) {
            if (c.past_the_edge) {
                XMoveWindow(lookup_display(), window, 20, 20);
                XSync(lookup_display(), False);
            }
            return c.cover_w == 0 || cover.start(c.cover_x, c.cover_y, c.cover_w, c.cover_w,
                                                 0xFF00FF, CoverKind::refusing);
        };
        ASSERT_TRUE(start_arranged(args, arrange, child));
        const ChildResult run = waitChild(child, 20);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err, c.err);
            EXPECT_FALSE(fileExists(shot));
            continue;
        }
        Picture picture;
        std::string error;
        ASSERT_TRUE(decodePng(shot, picture, error)) << error;
        EXPECT_EQ(picture.width, c.past_the_edge ? 1259u : 960u);
    }
}

void send_delete(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// The window manager closes the window around the moment the capture starts:
// either the capture finishes first (and writes its file) or it never starts;
// the display must never be closed under it.
TEST(CloseDuringCapture, EndsCleanlyWhicheverComesFirst) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    // A window can vanish between the look-up and a request about it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (double at : {1.95, 2.05, 2.15, 2.25, 2.35}) {
        SCOPED_TRACE(at);
        const std::string dir = makeScratchDir("graytop-e2e");
        const std::string shot = dir + "/shot.png";
        const std::string log = dir + "/run.csv";
        // The server drops the last run's window a moment after that process ends.
        const double gone_by = monotonicSeconds() + 5;
        while (find_window(display, 0) != 0 && monotonicSeconds() < gone_by) usleep(10000);
        Child child;
        const double start = monotonicSeconds();
        ASSERT_TRUE(startChild(graytopArgv({"--logging", log, "--screenshot", shot}),
                               displayEnvironment(), child));
        const Window window = find_window(display, 5);
        ASSERT_NE(window, 0u);
        const double wait = at - (monotonicSeconds() - start);
        if (wait > 0) usleep(useconds_t(wait * 1e6));
        send_delete(display, window);
        const ChildResult run = waitChild(child, 10);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
        if (fileExists(shot)) {
            Picture picture;
            std::string error;
            EXPECT_TRUE(decodePng(shot, picture, error)) << error;
            EXPECT_EQ(picture.width, 960u);
        }
        const std::string text = readFile(log);
        EXPECT_TRUE(text.ends_with(",graytop,shutdown,,\n")) << text;
        EXPECT_EQ(text.find("shutdown"), text.rfind("shutdown")) << "one shutdown row";
    }
    XCloseDisplay(display);
}

}  // namespace
