// The two actions and their report step, run in-process against the real
// widgets on the private X server, with their console output captured.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/app_options.h"
#include "app/main_window.h"
#include "app/proc/proc_read.h"
#include "app/proc/snapshot.h"
#include "expected_texts.h"
#include "support/app_window.h"
#include "support/fake_proc.h"
#include "support/xserver.h"

namespace {

// Standard output and error of the code under test, caught at the descriptor.
struct CapturedOutput {
    std::string out;
    std::string err;
};

// Swaps descriptors 1 and 2 for temporary files while run() works, then puts the saved ones back
// and returns what the files hold. Working on the descriptors catches direct writes as well as
// stdio output.
template <typename F>
CapturedOutput capture(F&& run) {
    // Text that stdio still holds from earlier must reach the real output now; flushed later, it
    // would turn up in the captured text.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* outFile = std::tmpfile();
    FILE* errFile = std::tmpfile();
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(fileno(outFile), 1);
    dup2(fileno(errFile), 2);
    run();
    // This flush has to come before the descriptors are put back, or buffered output of run()
    // would go to the real output and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    // This ends the duplicates on 1 and 2, but each temporary file stays open through its own
    // FILE, so it can still be read below.
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    // Reads a temporary file from its start and closes it, which also deletes it. The rewind is
    // needed because the duplicated descriptor shares its file offset, left at the end by the
    // writes. Appending by length keeps NUL bytes in the text.
    auto slurp = [](FILE* f) {
        std::string text;
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        return text;
    };
    return {slurp(outFile), slurp(errFile)};
}

// Makes a table row with the fields not named here zeroed. Texts too long for their arrays are cut
// and still end in NUL. The age is in seconds and independent of the started text, so a test can
// choose the two freely.
ProcessInfo row(int pid, const char* command, const char* started, long age) {
    ProcessInfo info{};
    info.pid = pid;
    std::snprintf(info.command, sizeof info.command, "%s", command);
    std::snprintf(info.started, sizeof info.started, "%s", started);
    info.age = age;
    return info;
}

using Rows = std::vector<std::vector<std::string>>;

// Gives each test a fresh connection and a shown window. The window, the process table and the
// options are reached through global functions, so what a test changes there can outlast it; tests
// that set options put them back at their end.
class Actions : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(showAppWindow(display));
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so the connection may never have been opened.
        if (display != nullptr) XCloseDisplay(display);
    }
    void setTop(const char* text) { setText(*main_window().top_entry, text); }
    const Label& status() { return *main_window().status_label; }
    const Label& summary() { return *main_window().summary_label; }
    ListView& list() { return *main_window().list_view; }

    Display* display = nullptr;
};

// The cells the list should hold for the example data, in column order: pid, start, age, command.
// The oldest comes first, so the expected list for a top N is simply the first N rows.
const Rows exampleCells = {
    {"1", "2026-10-23 08:00:00", "45d 02h 11m", "systemd"},
    {"456", "2026-10-23 08:05:12", "45d 02h 06m", "mysqld"},
    {"789", "2026-10-24 14:30:00", "44d 19h 41m", "dockerd"},
    {"1234", "2026-11-15 09:12:45", "22d 01h 58m", "sshd"},
    {"2345", "2026-12-01 12:00:00", "6d 23h 11m", "nginx"},
};

}  // namespace

TEST_F(Actions, PublishRowsBelowAtAndAboveTheRowCount) {
    ProcessSnapshot snapshot;
    std::vector<ProcessInfo>& table = snapshot.rows;
    table = {row(1, "init", "2020-01-01 00:00:00", 90061),
             row(40, "daemon", "2020-01-01 00:01:00", 3725),
             row(77, "shell", "2020-01-01 00:02:00", 61)};
    fill_age_texts(table);

    struct Case {
        long n;
        size_t rows;
        const char* summary;
    } cases[] = {
        {1, 1, "live: showing top 1 of 3 processes; oldest pid 1 age 1d 01h 01m"},
        {2, 2, "live: showing top 2 of 3 processes; oldest pid 1 age 1d 01h 01m"},
        {3, 3, "live: 3 processes; oldest pid 1 age 1d 01h 01m"},
        {100000, 3, "live: 3 processes; oldest pid 1 age 1d 01h 01m"},
    };
    const Rows all = {{"1", "2020-01-01 00:00:00", "1d 01h 01m", "init"},
                      {"40", "2020-01-01 00:01:00", "01h 02m 05s", "daemon"},
                      {"77", "2020-01-01 00:02:00", "01m 01s", "shell"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // With no selected row left to follow, publishing starts at the top.
        list().selected = 7;
        list().topRow = 2;
        main_window().summary_label->selectionStart = 0;
        main_window().summary_label->selectionEnd = 4;
        publish_rows(snapshot, c.n, "live");
        EXPECT_EQ(list().rows, Rows(all.begin(), all.begin() + long(c.rows)));
        EXPECT_EQ(list().selected, 0);
        EXPECT_EQ(list().topRow, 0);
        EXPECT_EQ(summary().base.text, c.summary);
        EXPECT_EQ(summary().selectionStart, -1);
        EXPECT_EQ(summary().selectionEnd, -1);
    }

    // The window draws a name as it came; only the console makes it printable.
    table = {row(5, "a\x1b[2Jb", "2020-01-01 00:00:00", 61)};
    fill_age_texts(table);
    publish_rows(snapshot, 1, "live");
    EXPECT_EQ(list().rows, (Rows{{"5", "2020-01-01 00:00:00", "01m 01s", "a\x1b[2Jb"}}));

    table.clear();
    publish_rows(snapshot, 10, "mock");
    EXPECT_TRUE(list().rows.empty());
    EXPECT_EQ(summary().base.text, "(no processes)");
}

namespace {

// Pids 100..159, oldest first, all in the list (which shows 24 at a time).
void publishSixtyRows(ProcessSnapshot& snapshot) {
    std::vector<ProcessInfo>& table = snapshot.rows;
    table.clear();
    for (int i = 0; i < 60; ++i)
        table.push_back(row(100 + i, "p", "2020-01-01 00:00:00", 9000 - i));
    fill_age_texts(table);
    publish_rows(snapshot, 60, "live");
}

}  // namespace

// A new snapshot keeps the selection on the same pid wherever that row now
// is, and scrolls to show it; a pid no longer listed gives the first row.
TEST_F(Actions, PublishKeepsTheSelectedPidAcrossSnapshots) {
    ProcessSnapshot snapshot;
    publishSixtyRows(snapshot);
    std::vector<ProcessInfo>& table = snapshot.rows;
    ASSERT_TRUE(selectRow(list(), 40));  // pid 140; the list shows 24 rows
    EXPECT_EQ(list().topRow, 17);

    // Two older processes appear in front: pid 140 is row 42 now.
    table.insert(table.begin(), {row(5, "a", "2019-01-01 00:00:00", 99999),
                                 row(6, "b", "2019-01-01 00:00:00", 99998)});
    fill_age_texts(table);
    publish_rows(snapshot, 60, "live");
    EXPECT_EQ(list().selected, 42);
    EXPECT_EQ(list().rows[42][0], "140");
    EXPECT_LE(list().topRow, 42);
    EXPECT_GT(list().topRow + 24, 42);

    // Cut to 30 rows: pid 140 is gone, so the first row and the top.
    publish_rows(snapshot, 30, "live");
    EXPECT_EQ(list().selected, 0);
    EXPECT_EQ(list().topRow, 0);
}

// Scrolled away from a selection that stays listed (the wheel moves the view,
// not the selection), a new snapshot leaves the view where it was; a
// selection in view stays in view, and a view past the new last page is
// pulled back to it.
TEST_F(Actions, PublishKeepsTheScrollPosition) {
    ProcessSnapshot snapshot;
    publishSixtyRows(snapshot);
    std::vector<ProcessInfo>& table = snapshot.rows;
    ASSERT_EQ(list().selected, 0);
    ASSERT_TRUE(scrollRows(list(), 30));
    ASSERT_EQ(list().topRow, 30);

    publish_rows(snapshot, 60, "live");
    EXPECT_EQ(list().selected, 0);
    EXPECT_EQ(list().topRow, 30);

    // Fewer rows: the last full page of 40 rows starts at 16.
    publish_rows(snapshot, 40, "live");
    EXPECT_EQ(list().selected, 0);
    EXPECT_EQ(list().topRow, 16);

    // A selection in view that moves down a row is followed.
    ASSERT_TRUE(selectRow(list(), 39));  // pid 139, the last row in view
    table.insert(table.begin(), row(5, "a", "2019-01-01 00:00:00", 99999));
    fill_age_texts(table);
    publish_rows(snapshot, 60, "live");
    EXPECT_EQ(list().selected, 40);
    EXPECT_EQ(list().rows[40][0], "139");
    EXPECT_EQ(list().topRow, 17);
}

TEST_F(Actions, ExampleDataPrintsTheFixedTableAndFillsTheWindow) {
    struct Case {
        const char* top;
        size_t rows;
        const char* status;
        const char* summary;
    } cases[] = {
        {"10", 5, "graytop (mock data, top 10 oldest)",
         "mock: 5 processes; oldest pid 1 age 45d 02h 11m"},
        {"3", 3, "graytop (mock data, top 3 oldest)",
         "mock: showing top 3 of 5 processes; oldest pid 1 age 45d 02h 11m"},
        {"5", 5, "graytop (mock data, top 5 oldest)",
         "mock: 5 processes; oldest pid 1 age 45d 02h 11m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        setTop(c.top);
        const unsigned long framesBefore = main_window().frames_drawn;
        CapturedOutput output = capture([] { load_example_data(); });

        std::string expected = tableHeader;
        for (size_t i = 0; i < c.rows; ++i) expected += exampleRows[i];
        expected += "example: ok (5 mock processes)\n";
        EXPECT_EQ(output.out, expected);
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(status().base.text, c.status);
        EXPECT_EQ(summary().base.text, c.summary);
        EXPECT_EQ(list().rows, Rows(exampleCells.begin(), exampleCells.begin() + long(c.rows)));
        EXPECT_EQ(shown_snapshot().rows.size(), 5u);
        EXPECT_EQ(shown_snapshot().rows[4].start_time, 0);
        EXPECT_EQ(main_window().frames_drawn, framesBefore + 1);
    }
}

TEST_F(Actions, LiveSnapshotReportsNAsEntered) {
    // Start times are shown in local time, so the expected texts hold only in a fixed zone. tzset
    // makes the C library take up the changed TZ.
    setenv("TZ", "UTC", 1);
    tzset();
    // The start values below are clock ticks. At 100 per second, 4200 is 42 s after boot and 12345
    // is 123.45 s; another tick rate would give other start times.
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
    FakeProc proc;
    proc.write("stat", "cpu 1 2 3\nbtime 1700000000\nprocs_running 1\n");
    proc.process(1, "init", "0");
    proc.process(300, "worker", "4200");
    proc.process(42, "late", "12345");

    struct Case {
        const char* top;
        const char* status;
        // Order of start, not of pid: pid 300 started 42 s after boot, before pid 42, and so comes
        // second.
        std::vector<std::string> pids;
        // The text up to the age. The age itself depends on the clock when the test runs, so it is
        // taken from the list's first row and appended.
        const char* summaryStart;
        // clang-format off
    } cases[] = {
        {"2", "graytop: 3 processes (top 2 oldest)", {"1", "300"},
         "live: showing top 2 of 3 processes; oldest pid 1 age "},
        {"3", "graytop: 3 processes (top 3 oldest)", {"1", "300", "42"},
         "live: 3 processes; oldest pid 1 age "},
        {"100000", "graytop: 3 processes (top 100000 oldest)", {"1", "300", "42"},
         "live: 3 processes; oldest pid 1 age "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        setTop(c.top);
        const unsigned long framesBefore = main_window().frames_drawn;
        CapturedOutput output = capture([&] { take_live_snapshot(proc.root.c_str()); });
        EXPECT_EQ(main_window().frames_drawn, framesBefore + 1);
        EXPECT_EQ(output.err, "");
        // rfind with position 0 can match only at the very start, so this asks that the output
        // begins with the header.
        EXPECT_EQ(output.out.rfind(tableHeader, 0), 0u) << output.out;
        // One line for the header and one per row, so "2" gives three lines. Unlike the example
        // data, a live table has no closing line.
        EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), long(1 + c.pids.size()))
            << output.out;
        // Pid 1 is right-aligned in seven columns. It started at tick 0, so its start is the boot
        // time, and 1700000000 in UTC is 2023-11-14 22:13:20.
        EXPECT_NE(output.out.find("      1  2023-11-14 22:13:20  "), std::string::npos);
        EXPECT_EQ(status().base.text, c.status);
        ASSERT_EQ(list().rows.size(), c.pids.size());
        for (size_t i = 0; i < c.pids.size(); ++i) EXPECT_EQ(list().rows[i][0], c.pids[i]);
        EXPECT_EQ(list().rows[0][1], "2023-11-14 22:13:20");
        EXPECT_EQ(list().rows[0][3], "init");
        // The summary names the same age as the list's first row.
        EXPECT_EQ(summary().base.text, c.summaryStart + list().rows[0][2]);
    }
}

TEST_F(Actions, FailedLiveSnapshotShowsTheMessageAndEmptiesTheList) {
    load_example_data();  // something to be replaced
    ASSERT_EQ(list().rows.size(), 5u);
    FakeProc proc;
    proc.process(1, "init", "0");  // a process, but no stat file with a boot time

    const unsigned long framesBefore = main_window().frames_drawn;
    CapturedOutput output = capture([&] { take_live_snapshot(proc.root.c_str()); });
    EXPECT_EQ(main_window().frames_drawn, framesBefore + 1);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "graytop: cannot read boot time from /proc/stat\n");
    EXPECT_EQ(status().base.text, "graytop: cannot read boot time from /proc/stat");
    EXPECT_EQ(status().selectionStart, -1);
    EXPECT_TRUE(list().rows.empty());
    EXPECT_EQ(summary().base.text, "(no processes)");

    // After a filtered snapshot too: a failed one counts nothing, matching or not.
    FakeProc good;
    good.write("stat", "btime 1700000000\n");
    good.process(1, "init", "0");
    good.process(40, "daemon", "100");
    app_options().filter = "init";
    capture([&] { take_live_snapshot(good.root.c_str()); });
    ASSERT_EQ(summary().base.text.rfind("live: 1 matching (2 processes)", 0), 0u)
        << summary().base.text;
    capture([&] { take_live_snapshot(proc.root.c_str()); });
    app_options().filter.clear();
    EXPECT_TRUE(list().rows.empty());
    EXPECT_EQ(summary().base.text, "(no processes)");
}

TEST_F(Actions, HiddenKernelThreadsAreLeftOutOfEveryCount) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    // Field 9, the flags, is what marks a kernel thread: 2129984 contains the bit 0x200000, and so
    // does the 69238880 of pid 3. Both start at tick 0 like pid 1, so the expected order 1, 2, 3
    // also shows that equal starts are listed by pid.
    proc.write("2/stat", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 0 0\n");
    proc.write("3/stat", "3 (kworker/0:0) I 2 0 0 0 -1 69238880 0 0 0 0 0 0 0 0 20 0 1 0 0 0\n");
    proc.process(40, "daemon", "100");
    proc.process(41, "shell", "200");

    struct Case {
        bool hide;
        const char* top;
        const char* status;
        std::vector<std::string> pids;
        const char* summaryStart;
        // clang-format off
    } cases[] = {
        {false, "10", "graytop: 5 processes (top 10 oldest)", {"1", "2", "3", "40", "41"},
         "live: 5 processes; oldest pid 1 age "},
        {true, "10", "graytop: 3 processes (top 10 oldest)", {"1", "40", "41"},
         "live: 3 processes; oldest pid 1 age "},
        {true, "2", "graytop: 3 processes (top 2 oldest)", {"1", "40"},
         "live: showing top 2 of 3 processes; oldest pid 1 age "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hide ? "hidden, top " : "shown, top ") + c.top);
        // Hiding comes before counting and cutting. With two of five processes hidden, top 2 gives
        // pids 1 and 40, and the total reads 3 rather than 5.
        app_options().hide_kernel_threads = c.hide;
        setTop(c.top);
        CapturedOutput output = capture([&] { take_live_snapshot(proc.root.c_str()); });
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), long(1 + c.pids.size()))
            << output.out;
        EXPECT_EQ(status().base.text, c.status);
        ASSERT_EQ(list().rows.size(), c.pids.size());
        for (size_t i = 0; i < c.pids.size(); ++i) EXPECT_EQ(list().rows[i][0], c.pids[i]);
        EXPECT_EQ(summary().base.text, c.summaryStart + list().rows[0][2]);
        // The metric log counts the machine, hidden threads included.
        EXPECT_EQ(read_live_counts(proc.root.c_str())[0], "5");
    }
    // The options are shared by the tests of this process, so the default has to be back before
    // another one runs.
    app_options().hide_kernel_threads = false;
}

TEST_F(Actions, FilterListsOnlyTheMatchesAndSaysSo) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "systemd", "0");
    proc.kernelThread(2, "kworker/0:1-events", "5");
    proc.process(812, "sshd", "100");
    // The length is given because a string made from the bare literal would end at its first NUL.
    // NULs separate the arguments in a command line, so pid 950 below would otherwise lose "-m"
    // and "http.server".
    proc.commandLine(812, std::string("sshd: /usr/sbin/sshd -D\0", 24));
    proc.process(900, "bash", "200");
    proc.process(950, "python3", "300");
    proc.commandLine(950, std::string("python3\0-m\0http.server\0", 24));
    proc.owner(950, 65534);

    // The filter ignores case and looks beyond the name. "D" finds systemd, sshd and the owner
    // nobody, three of five, of which top 1 shows pid 1. A text and a user given together must
    // both match. Without a match the summary ends after the counts, with no oldest process.
    struct Case {
        const char* filter;
        bool byUser;
        const char* top;
        std::vector<std::string> pids;
        const char* status;
        const char* summaryStart;
        // clang-format off
    } cases[] = {
        {"ssh", false, "10", {"812"}, "graytop: 1 matching of 5 processes (top 10 oldest); filter: ssh",
         "live: 1 matching (5 processes); oldest pid 812 age "},
        {"", true, "10", {"950"}, "graytop: 1 matching of 5 processes (top 10 oldest); filter: user nobody",
         "live: 1 matching (5 processes); oldest pid 950 age "},
        {"D", false, "1", {"1"}, "graytop: 3 matching of 5 processes (top 1 oldest); filter: D",
         "live: showing top 1 of 3 matching (5 processes); oldest pid 1 age "},  // nobody holds a d
        {"py", true, "10", {"950"}, "graytop: 1 matching of 5 processes (top 10 oldest); filter: py, user nobody",
         "live: 1 matching (5 processes); oldest pid 950 age "},
        // A match that ends the text (the owner "nobody"), in the other case.
        {"DY", false, "10", {"950"}, "graytop: 1 matching of 5 processes (top 10 oldest); filter: DY",
         "live: 1 matching (5 processes); oldest pid 950 age "},
        {"zzz", false, "10", {}, "graytop: 0 matching of 5 processes (top 10 oldest); filter: zzz",
         "live: 0 matching (5 processes)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        app_options().filter = c.filter;
        app_options().by_user = c.byUser;
        // Uid 65534 is the owner given to pid 950 and appears as "nobody" in the expected status.
        // Cases without byUser set it too, and "ssh" still lists pid 812, so the uid alone does
        // not restrict anything.
        app_options().user_uid = 65534;
        setTop(c.top);
        CapturedOutput output = capture([&] { take_live_snapshot(proc.root.c_str()); });
        EXPECT_EQ(output.err, "");
        // The header stays; only matching rows follow it.
        EXPECT_EQ(output.out.rfind(tableHeader, 0), 0u) << output.out;
        EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), long(1 + c.pids.size()))
            << output.out;
        EXPECT_EQ(status().base.text, c.status);
        ASSERT_EQ(list().rows.size(), c.pids.size());
        for (size_t i = 0; i < c.pids.size(); ++i) EXPECT_EQ(list().rows[i][0], c.pids[i]);
        EXPECT_EQ(summary().base.text,
                  c.summaryStart + (c.pids.empty() ? std::string() : list().rows[0][2]));
    }
    // Switched off before the filter text is cleared; left on, the list would still be held to the
    // processes of nobody and not show all five.
    app_options().by_user = false;

    // At run time the last snapshot is filtered again: nothing is printed.
    setTop("10");
    CapturedOutput cleared = capture([] { set_filter_text(""); });
    EXPECT_EQ(cleared.out, "");
    EXPECT_EQ(status().base.text, "graytop: 5 processes (top 10 oldest)");
    // The last case, "zzz", had left the list empty. Five rows coming back without a new snapshot
    // show that filtering leaves the full table in place.
    EXPECT_EQ(list().rows.size(), 5u);
    EXPECT_EQ(summary().base.text.rfind("live: 5 processes; oldest pid 1 age ", 0), 0u);
    CapturedOutput typed = capture([] { set_filter_text("HTTP"); });
    EXPECT_EQ(typed.out, "");
    ASSERT_EQ(list().rows.size(), 1u);
    // "HTTP" is not in the name python3, only in the arguments as "http.server", so this row is
    // found through its command line and in another case.
    EXPECT_EQ(list().rows[0][0], "950");
    EXPECT_EQ(status().base.text,
              "graytop: 1 matching of 5 processes (top 10 oldest); filter: HTTP");
    // Puts the filter back to empty for the tests that run after this one.
    set_filter_text("");
    app_options().filter.clear();
}

// --older-than in the window: the status line says it as typed after the
// filter's words, and the summary counts the matches as a filter's do, for
// a snapshot, for the "Filter:" entry's filtering and without the entry.
TEST_F(Actions, OlderThanIsCountedAndNamedAsTyped) {
    FakeProc proc;
    proc.write("stat", "btime " + std::to_string(time(nullptr) - 3640) + "\n");
    proc.process(1, "systemd", "0");         // 3640 s old
    proc.process(812, "sshd", "2000");       // 3620
    proc.process(900, "bash", "5000");       // 3590
    proc.process(950, "ssh-agent", "6000");  // 3580
    struct Case {
        const char* filter;
        const char* typed;
        long seconds;
        const char* top;
        std::vector<std::string> pids;
        const char* status;
        const char* summaryStart;
        // clang-format off
    } cases[] = {
        {"", "1h", 3600, "10", {"1", "812"},
         "graytop: 2 matching of 4 processes (top 10 oldest); older than 1h",
         "live: 2 matching (4 processes); oldest pid 1 age "},
        {"ssh", "59m50s", 3590, "10", {"812"},
         "graytop: 1 matching of 4 processes (top 10 oldest); filter: ssh; older than 59m50s",
         "live: 1 matching (4 processes); oldest pid 812 age "},
        {"", "3585", 3585, "1", {"1"},
         "graytop: 3 matching of 4 processes (top 1 oldest); older than 3585",
         "live: showing top 1 of 3 matching (4 processes); oldest pid 1 age "},
        {"", "2h", 7200, "10", {},
         "graytop: 0 matching of 4 processes (top 10 oldest); older than 2h",
         "live: 0 matching (4 processes)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app_options().filter = c.filter;
        app_options().older_than = c.seconds;
        app_options().older_than_text = c.typed;
        setTop(c.top);
        CapturedOutput output = capture([&] { take_live_snapshot(proc.root.c_str()); });
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), long(1 + c.pids.size()))
            << output.out;
        EXPECT_EQ(status().base.text, c.status);
        ASSERT_EQ(list().rows.size(), c.pids.size());
        for (size_t i = 0; i < c.pids.size(); ++i) EXPECT_EQ(list().rows[i][0], c.pids[i]);
        EXPECT_EQ(summary().base.text,
                  c.summaryStart + (c.pids.empty() ? std::string() : list().rows[0][2]));
    }
    app_options().filter.clear();
    app_options().older_than = 3600;
    app_options().older_than_text = "1h";
    setTop("10");
    capture([&] { take_live_snapshot(proc.root.c_str()); });
    // The entry's text joins the age; cleared, the age alone stays.
    capture([] { set_filter_text("SSHD"); });
    EXPECT_EQ(status().base.text,
              "graytop: 1 matching of 4 processes (top 10 oldest); filter: SSHD; older than 1h");
    ASSERT_EQ(list().rows.size(), 1u);
    capture([] { set_filter_text(""); });
    EXPECT_EQ(status().base.text,
              "graytop: 2 matching of 4 processes (top 10 oldest); older than 1h");
    EXPECT_EQ(summary().base.text.rfind("live: 2 matching (4 processes); oldest pid 1 age ", 0),
              0u);
    app_options().older_than = 0;
    app_options().older_than_text.clear();
    capture([&] { take_live_snapshot(proc.root.c_str()); });
    EXPECT_EQ(status().base.text, "graytop: 4 processes (top 10 oldest)");
}

// A "Top:" text that is no whole number of 1 or more still gives a count,
// and the status line says which; the console table is the one that count
// gives, with nothing added. Example data say it too.
TEST_F(Actions, TopTextThatIsNoWholeNumberIsNamedInTheStatusLine) {
    FakeProc proc;
    proc.write("stat", "cpu 1 2 3\nbtime 1700000000\nprocs_running 1\n");
    proc.process(1, "init", "0");
    proc.process(300, "worker", "4200");
    proc.process(42, "late", "12345");

    // Leading digits are used where there are any: "1e2" gives 1, "3x" gives 3 and " 2" gives 2,
    // each with a note. Without any the count is 1. Leading zeros pass silently, and so does
    // 2147483647; above that the count stays at 2147483647. For "99999999999x", both too large and
    // not a number, the note is the one about not being a whole number.
    struct Case {
        const char* top;
        size_t rows;       // of the table and the list
        // The count after it was limited, not the text as typed: "2147483648" is reported as top
        // 2147483647.
        const char* used;  // "top N oldest"
        const char* note;  // after "; ", or none
        // clang-format off
    } cases[] = {
        {"2", 2, "top 2 oldest", nullptr},
        {"0002", 2, "top 2 oldest", nullptr},
        {"2147483647", 3, "top 2147483647 oldest", nullptr},
        {"abc", 1, "top 1 oldest", "Top: 'abc' is not a whole number; showing 1"},
        {"", 1, "top 1 oldest", "Top: '' is not a whole number; showing 1"},
        {"0", 1, "top 1 oldest", "Top: '0' is less than 1; showing 1"},
        {"-5", 1, "top 1 oldest", "Top: '-5' is not a whole number; showing 1"},
        {"1e2", 1, "top 1 oldest", "Top: '1e2' is not a whole number; showing 1"},
        {"3x", 3, "top 3 oldest", "Top: '3x' is not a whole number; showing 3"},
        {" 2", 2, "top 2 oldest", "Top: ' 2' is not a whole number; showing 2"},
        {"2147483648", 3, "top 2147483647 oldest",
         "Top: '2147483648' is more than 2147483647; showing all"},
        {"999999999999999999999999", 3, "top 2147483647 oldest",
         "Top: '999999999999999999999999' is more than 2147483647; showing all"},
        {"99999999999x", 3, "top 2147483647 oldest",
         "Top: '99999999999x' is not a whole number; showing all"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        // Has to come before setTop: the 24-digit case is longer than the twenty bytes the entry
        // takes from the keyboard, and its note must quote the whole text.
        main_window().top_entry->maxLength = 0;  // the longest text as typed elsewhere
        setTop(c.top);
        const std::string note = c.note ? std::string("; ") + c.note : "";
        CapturedOutput live = capture([&] { take_live_snapshot(proc.root.c_str()); });
        EXPECT_EQ(status().base.text,
                  "graytop: 3 processes (" + std::string(c.used) + ")" + note);
        EXPECT_EQ(std::count(live.out.begin(), live.out.end(), '\n'), long(1 + c.rows));
        EXPECT_EQ(live.out.find("Top:"), std::string::npos);
        EXPECT_EQ(list().rows.size(), c.rows);

        // The same text is tried on the example data, where the status must carry the same note.
        // The row count is not compared, as c.rows is meant for the three live processes and there
        // are five mock ones.
        CapturedOutput example = capture([] { load_example_data(); });
        EXPECT_EQ(status().base.text, "graytop (mock data, " + std::string(c.used) + ")" + note);
        EXPECT_EQ(example.out.find("Top:"), std::string::npos);
    }
}

// A sort other than the default names itself in the status line and the
// summary, which still names the oldest process; the list shows the chosen
// columns in that order and marks the column; a click's order reverses it.
TEST(ActionsSorted, StatusSummaryListAndMarkFollowTheSort) {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
    FakeProc proc;
    proc.write("stat", "cpu 1 2 3\nbtime 1700000000\nprocs_running 1\n");
    // utime 14 and stime 15 follow field 13: seconds of CPU 3, 90 and 7.
    auto statLine = [](int pid, const char* command, const char* cpu, const char* ticks) {
        return std::to_string(pid) + " (" + command + ") S 1 1 1 0 -1 4194560 100 0 0 0 " + cpu +
               " 0 0 0 20 0 1 0 " + ticks + " 0 0 0\n";
    };
    proc.write("1/stat", statLine(1, "init", "300", "0"));
    proc.write("300/stat", statLine(300, "worker", "9000", "4200"));
    proc.write("42/stat", statLine(42, "late", "700", "12345"));
    AppOptions& options = app_options();
    const AppOptions saved = options;
    std::string wrong;
    ASSERT_TRUE(parse_column_choice("pid,time,command", options.columns, wrong));
    ASSERT_TRUE(parse_sort_order("time", options.sort));
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(showAppWindow(display));
    MainWindow& m = main_window();
    setText(*m.top_entry, "2");
    CapturedOutput output = capture([&] { take_live_snapshot(proc.root.c_str()); });
    EXPECT_EQ(output.out,
              "    PID         TIME  COMMAND\n"
              "    300     00:01:30  worker\n"
              "     42     00:00:07  late\n");
    EXPECT_EQ(m.status_label->base.text, "graytop: 3 processes (top 2 by TIME)");
    EXPECT_EQ(m.summary_label->base.text,
              "live: showing top 2 of 3 processes by TIME; oldest pid 1 age " +
                  std::string(shown_snapshot().rows[2].age_text));
    const ListView& list = *m.list_view;
    ASSERT_EQ(list.columns.size(), 3u);
    EXPECT_EQ(list.columns[1].title, "TIME");
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0], (std::vector<std::string>{"300", "00:01:30", "worker"}));
    EXPECT_EQ(list.sortMarkColumn, 1);
    EXPECT_FALSE(list.sortMarkUp);  // biggest first: pointing down

    // The reversed order, as a second click on TIME gives it.
    options.sort = order_after_click(options.sort, ColumnId::time);
    output = capture([&] { take_live_snapshot(proc.root.c_str()); });
    EXPECT_EQ(m.status_label->base.text, "graytop: 3 processes (top 2 by TIME reversed)");
    EXPECT_EQ(list.rows[0][0], "1");
    EXPECT_EQ(list.rows[1][0], "42");
    EXPECT_TRUE(list.sortMarkUp);

    // The default order: no mark, the old words.
    options.sort = SortOrder{};
    output = capture([&] { take_live_snapshot(proc.root.c_str()); });
    EXPECT_EQ(m.status_label->base.text, "graytop: 3 processes (top 2 oldest)");
    EXPECT_EQ(list.sortMarkColumn, -1);
    EXPECT_EQ(list.rows[0][0], "1");
    XCloseDisplay(display);
    options = saved;
}
