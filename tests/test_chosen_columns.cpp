// The columns --columns chooses and the order --sort gives: their texts
// against what /proc says (a real one and small fake trees), the console
// table of a choice, the sort of every key, and %CPU between snapshots.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/layout.h"
#include "app/proc/column_formats.h"
#include "app/proc/console_table.h"
#include "app/proc/proc_read.h"
#include "app/proc/process_columns.h"
#include "app/proc/process_cpu.h"
#include "app/proc/process_sort.h"
#include "app/proc/process_unit.h"
#include "app/proc/prometheus_text.h"
#include "app/proc/snapshot.h"
#include "app/proc/users.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/reap.h"
#include "support/sleepers.h"

namespace {

// ---- The forms ----------------------------------------------------------------

template <class Value>
std::string formatted(size_t (*format)(Value, char*), Value value) {
    // The formatter returns the length it wrote, and that length alone bounds the string, so no
    // terminating NUL is relied on. The call fills text before the string constructor reads it.
    char text[32];
    return std::string(text, format(value, text));
}

// The cases sit on both sides of each change of form: 86399 s is the last time without a day part,
// and 100 * 86400 - 1 s the last with a clock part. From 100 days only whole days remain, so 412
// days and 5000 s give "412d".
TEST(ColumnForms, TimePercentAndResidentAtTheirBoundaries) {
    const std::pair<uint64_t, const char*> times[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {3599, "00:59:59"},
        {86399, "23:59:59"},
        {86400, "1-00:00:00"},
        {86400 + 3723, "1-01:02:03"},
        {10 * 86400, "10-00:00:00"},
        {100 * 86400 - 1, "99-23:59:59"},
        {100 * 86400, "100d"},
        {412 * 86400 + 5000, "412d"},
    };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(formatted(format_cpu_time, seconds), text) << seconds;

    // One decimal is kept only while the rounded value stays below 100: 99.94 gives "99.9", but
    // 99.95 would round to 100.0 and so becomes "100". From there on whole numbers are shown, past
    // 100 too, and a negative share counts as zero.
    const std::pair<double, const char*> shares[] = {
        {0, "0.0"},   {-3, "0.0"},    {0.04, "0.0"},   {0.05, "0.1"},
        {0.3, "0.3"}, {99.5, "99.5"}, {99.94, "99.9"}, {99.95, "100"},
        {100, "100"}, {100.4, "100"}, {999.5, "1000"}, {1234.4, "1234"},
    };
    for (const auto& [percent, text] : shares)
        EXPECT_EQ(formatted(format_cpu_percent, percent), text) << percent;

    // The input is in KiB. A number that would round to 10 or more loses its decimal (9.94 gives
    // "9.9K", 9.95 gives "10K"), and one that would round to 1024 moves to the next unit. So
    // 1023.6 * 1024 KiB, or 1023.6M, reads "1.0G" and not "1024M".
    const std::pair<double, const char*> sizes[] = {
        {0, "0.0K"},
        {4, "4.0K"},
        {9.94, "9.9K"},
        {9.95, "10K"},
        {812, "812K"},
        {1023.4, "1023K"},
        {1023.95, "1.0M"},  // 1024K would reach 1024
        {1024, "1.0M"},
        {9.8 * 1024, "9.8M"},
        {9.96 * 1024, "10M"},
        {12 * 1024, "12M"},
        {1023.6 * 1024, "1.0G"},
        {1.2 * 1024 * 1024, "1.2G"},
        {3.0 * 1024 * 1024 * 1024, "3.0T"},
    };
    for (const auto& [kib, text] : sizes) EXPECT_EQ(formatted(format_resident, kib), text) << kib;
}

// The limit counts the plus: a text of exactly 12 characters stays whole, while one of 13 keeps 11
// and gets the plus as its twelfth. At 24 the kept part is 23 characters.
TEST(ColumnForms, LongTextsAreCutWithAPlus) {
    char out[32];
    EXPECT_EQ(cut_with_plus("root", 12, out), "root");
    EXPECT_EQ(cut_with_plus("twelve-chars", 12, out), "twelve-chars");
    EXPECT_EQ(cut_with_plus("thirteen-char", 12, out), "thirteen-ch+");
    EXPECT_EQ(cut_with_plus("user-1000.slice/very-long-name.service", 24, out),
              "user-1000.slice/very-lo+");
}

// ---- Choosing ------------------------------------------------------------------

TEST(ColumnChoosing, ListsAndKeysAreReadOrRefusedByTheFirstWrongName) {
    // ids matters only for an accepted list, and wrong only for a refused one, where it is the
    // name the parser must report.
    struct Case {
        const char* list;
        bool ok;
        std::vector<ColumnId> ids;
        const char* wrong;
    };
    // A repeated name is refused as well, and is itself the one reported. A missing name, from an
    // empty list, a trailing comma or two commas in a row, is reported as an empty text. Names
    // match exactly: capitals are refused, and the space in "pid " is neither trimmed nor left out
    // of the report.
    const Case cases[] = {
        {"pid,started,age,command",
         true,
         {ColumnId::pid, ColumnId::started, ColumnId::age, ColumnId::command},
         ""},
        {"args", true, {ColumnId::args}, ""},
        {"pid,user,started,age,state,time,cpu,rss,unit,command,args",
         true,
         {ColumnId::pid, ColumnId::user, ColumnId::started, ColumnId::age, ColumnId::state,
          ColumnId::time, ColumnId::cpu, ColumnId::rss, ColumnId::unit, ColumnId::command,
          ColumnId::args},
         ""},
        {"cpu,pid", true, {ColumnId::cpu, ColumnId::pid}, ""},
        {"pid,foo,bar", false, {}, "foo"},
        {"pid,age,pid", false, {}, "pid"},
        {"PID", false, {}, "PID"},
        {"pid,", false, {}, ""},
        {"", false, {}, ""},
        {"pid,,age", false, {}, ""},
        {"pid ,age", false, {}, "pid "},
    };
    for (const Case& c : cases) {
        ColumnChoice choice;
        // Starting from zero makes it visible if a refused list such as "pid,foo,bar" stored the
        // pid it had already read.
        choice.count = 0;
        // The marker tells a report of an empty name from no report at all: "pid," must overwrite
        // it with an empty text, and an accepted list must leave it as it is.
        std::string wrong = "untouched";
        EXPECT_EQ(parse_column_choice(c.list, choice, wrong), c.ok) << c.list;
        if (c.ok) {
            EXPECT_EQ(std::vector<ColumnId>(choice.ids, choice.ids + choice.count), c.ids)
                << c.list;
            EXPECT_EQ(wrong, "untouched");
        } else {
            EXPECT_EQ(wrong, c.wrong) << c.list;
            EXPECT_EQ(choice.count, 0u) << "a refused list leaves the choice alone";
        }
    }
    EXPECT_TRUE(is_default_choice(ColumnChoice{}));

    // One leading minus sets the reversed flag. A second minus, a minus alone or a list of keys is
    // refused.
    struct SortCase {
        const char* key;
        bool ok;
        SortOrder order;
    };
    const SortCase keys[] = {
        {"age", true, {ColumnId::age, false}},
        {"-age", true, {ColumnId::age, true}},
        {"cpu", true, {ColumnId::cpu, false}},
        {"-rss", true, {ColumnId::rss, true}},
        {"args", true, {ColumnId::args, false}},
        {"--cpu", false, {}},
        {"-", false, {}},
        {"", false, {}},
        {"CPU", false, {}},
        {"cpu,rss", false, {}},
    };
    for (const SortCase& c : keys) {
        // No key in the table gives this order, so any write by a refused key shows up in the
        // comparison below.
        SortOrder order{ColumnId::state, true};
        EXPECT_EQ(parse_sort_order(c.key, order), c.ok) << c.key;
        const SortOrder untouched{ColumnId::state, true};
        EXPECT_EQ(order, c.ok ? c.order : untouched) << c.key;
    }
}

// The rest column and the widths of a choice, in the window and the console.
TEST(ColumnChoosing, ArgsThenCommandThenTheLastTakeTheRest) {
    // command_console is 0 where COMMAND is itself the rest column, 16 where ARGS takes the rest
    // instead, and -1 where COMMAND is not chosen and the value is never compared.
    struct Case {
        const char* list;
        const char* rest;
        int command_console;  // COMMAND's console width where it is chosen
    };
    // ARGS wins over COMMAND wherever the two stand in the list. Without either, the last column
    // named takes the rest, so "pid,user,age" and "age,pid" end in different rest columns.
    const Case cases[] = {
        {"pid,started,age,command", "COMMAND", 0},
        {"pid,command,args", "ARGS", 16},
        {"args,command,pid", "ARGS", 16},
        {"command,pid", "COMMAND", 0},
        {"pid,user,age", "AGE", -1},
        {"age,pid", "PID", -1},
    };
    for (const Case& c : cases) {
        ColumnChoice choice;
        std::string wrong;
        ASSERT_TRUE(parse_column_choice(c.list, choice, wrong));
        const std::vector<ProcessColumn> columns = chosen_columns(choice);
        ASSERT_EQ(columns.size(), choice.count);
        int rests = 0;
        for (const ProcessColumn& column : columns) {
            // The flag adds 0 or 1, so the sum after the loop proves that exactly one column takes
            // the rest.
            rests += column.takes_rest;
            if (column.takes_rest) {
                EXPECT_STREQ(column.title, c.rest) << c.list;
                EXPECT_EQ(column.least_characters, 12) << c.list;
            }
            if (std::string_view(column.title) == "COMMAND") {
                EXPECT_EQ(column.console_width, c.command_console) << c.list;
                if (!column.takes_rest) {
                    // In the window a fixed COMMAND has room for the same 16 characters at 6
                    // pixels each, plus 10 of padding: 106 pixels.
                    EXPECT_EQ(column.window_width, 16 * 6 + 10) << c.list;
                }
            }
        }
        EXPECT_EQ(rests, 1) << c.list;
    }
}

// Builds a row whose values each exercise a form in the table text: the age 93784 s is 1 day, 2
// hours, 3 minutes and 4 seconds and reads "1d 02h 03m", and the CPU time 86461 s reads
// "1-00:01:01".
ProcessInfo fixtureRow(int pid, const char* command, uint32_t uid) {
    ProcessInfo info{};
    info.pid = pid;
    std::snprintf(info.command, sizeof info.command, "%s", command);
    std::snprintf(info.started, sizeof info.started, "2026-12-01 03:09:43");
    info.age = 93784;
    format_age_text(info.age, info.age_text);
    info.has_owner = true;
    info.uid = uid;
    info.state = 'S';
    info.cpu_seconds = 86400 + 61;
    info.cpu_percent = 12.34;
    info.rss_kib = 812;
    // Longer than the 24 characters of the UNIT column, so the console table has to cut it to
    // "a-rather-long-unit-name+".
    info.unit = "a-rather-long-unit-name-here.service";
    // ESC followed by [2J is the terminal sequence that clears the screen. The table must print
    // the ESC byte as a question mark so that a process's arguments cannot drive the terminal.
    info.args = std::string("/usr/bin/tool --flag ") + "\x1b" + "[2J";
    return info;
}

TEST(ColumnChoosing, TheConsoleTableOfAChoice) {
    ColumnChoice choice;
    std::string wrong;
    ASSERT_TRUE(
        parse_column_choice("pid,user,state,time,cpu,rss,unit,command,args", choice, wrong));
    const std::vector<ProcessColumn> columns = chosen_columns(choice);
    // Two rows go in while the first table asks for one, so the expected text also proves that the
    // row limit holds.
    const std::vector<ProcessInfo> rows = {fixtureRow(42, "tool", 0), fixtureRow(7, "x", 0)};
    const std::string root = user_name(0);
    // The expected tables spell out "root", so a user database that names uid 0 otherwise stops
    // the test here instead of failing on a long text.
    ASSERT_EQ(root, "root");
    EXPECT_EQ(process_table_text(rows, 1, columns),
              "    PID  USER          S         TIME   %CPU     RSS  UNIT                      "
              "COMMAND           ARGS\n"
              "     42  root          S   1-00:01:01   12.3    812K  a-rather-long-unit-name+  "
              "tool              /usr/bin/tool --flag ?[2J\n");
    // A single row comes without the header and without the final newline that the table adds, but
    // with the same column widths.
    EXPECT_EQ(process_row_text(rows[1], columns),
              "      7  root          S   1-00:01:01   12.3    812K  a-rather-long-unit-name+  "
              "x                 /usr/bin/tool --flag ?[2J");

    // A left-aligned column that ends the line pads nothing; a right-aligned one keeps its field.
    ASSERT_TRUE(parse_column_choice("pid,age", choice, wrong));
    EXPECT_EQ(process_table_text(rows, 1, chosen_columns(choice)),
              "    PID  AGE\n     42  1d 02h 03m\n");
    ASSERT_TRUE(parse_column_choice("age,pid", choice, wrong));
    EXPECT_EQ(process_table_text(rows, 1, chosen_columns(choice)),
              "AGE                 PID\n1d 02h 03m           42\n");

    // The default choice is the default table, byte for byte.
    EXPECT_EQ(process_table_text(rows, 2, chosen_columns(ColumnChoice{})),
              process_table_text(rows, 2));
}

// ---- Sorting ---------------------------------------------------------------------

TEST(ColumnSorting, ClicksSortThenReverse) {
    // The default order is age, not reversed, so clicking AGE there already counts as a second
    // click and reverses it. Clicking the column that is the key flips the direction; clicking
    // another makes that one the key and drops the reversed flag, as {cpu, reversed} followed by a
    // click on PID shows.
    const SortOrder byDefault{};
    EXPECT_EQ(order_after_click(byDefault, ColumnId::age), (SortOrder{ColumnId::age, true}));
    EXPECT_EQ(order_after_click({ColumnId::age, true}, ColumnId::age), byDefault);
    EXPECT_EQ(order_after_click(byDefault, ColumnId::cpu), (SortOrder{ColumnId::cpu, false}));
    EXPECT_EQ(order_after_click({ColumnId::cpu, false}, ColumnId::cpu),
              (SortOrder{ColumnId::cpu, true}));
    EXPECT_EQ(order_after_click({ColumnId::cpu, true}, ColumnId::pid),
              (SortOrder{ColumnId::pid, false}));
    EXPECT_EQ(order_after_click({ColumnId::cpu, true}, ColumnId::age),
              (SortOrder{ColumnId::age, false}));
}

ProcessInfo sortRow(int pid, long age, char state, uint64_t cpu_seconds, double percent,
                    uint64_t kib, const char* command, const char* unit, const char* args,
                    uint32_t uid) {
    ProcessInfo info{};
    info.pid = pid;
    info.age = age;
    // Start and age are kept consistent, so that sorting by started and by age must give the same
    // rows: age 900 starts at 999100, before age 500 at 999500.
    info.start_time = 1000000 - age;
    info.state = state;
    info.cpu_seconds = cpu_seconds;
    info.cpu_percent = percent;
    info.rss_kib = kib;
    std::snprintf(info.command, sizeof info.command, "%s", command);
    info.unit = unit;
    info.args = args;
    info.has_owner = true;
    info.uid = uid;
    return info;
}

std::vector<int> pidsOf(const std::vector<ProcessInfo>& rows) {
    std::vector<int> pids;
    for (const ProcessInfo& row : rows) pids.push_back(row.pid);
    return pids;
}

// Every key in both directions over rows with one tie each, the tie by pid.
TEST(ColumnSorting, EveryKeyBothWaysWithTiesByPid) {
    // Pids 20 and 30 tie on age, state, CPU time, %CPU and command; 10 and 30 tie on resident
    // size. Pid 30 stands before 20 here on purpose: a sort that merely kept the input order of
    // equal rows would leave them as 30, 20 and fail.
    const std::vector<ProcessInfo> rows = {
        sortRow(30, 500, 'S', 20, 0.5, 100, "bash", "b.service", "bash -l", 65534),
        sortRow(10, 900, 'R', 5, 99.0, 100, "sshd", "a.service", "sshd: x", 0),
        sortRow(20, 500, 'S', 20, 0.5, 9000, "bash", "c.scope", "bash", 0),
        sortRow(40, 100, 'D', 300, 3.0, 50, "apt", "-", "apt install", 65534),
    };
    struct Case {
        SortOrder order;
        std::vector<int> pids;
    };
    // Not reversed means oldest or largest first for age, started, time, cpu and rss, and
    // ascending for pid, state and the texts. Reversing turns the key around but not the tie: age
    // reversed gives 40, 20, 30, 10, with 20 still ahead of 30. For args, "bash" comes before
    // "bash -l" because a prefix sorts first.
    const Case cases[] = {
        {{ColumnId::pid, false}, {10, 20, 30, 40}},
        {{ColumnId::pid, true}, {40, 30, 20, 10}},
        {{ColumnId::age, false}, {10, 20, 30, 40}},
        {{ColumnId::age, true}, {40, 20, 30, 10}},
        {{ColumnId::started, false}, {10, 20, 30, 40}},
        {{ColumnId::started, true}, {40, 20, 30, 10}},
        {{ColumnId::state, false}, {40, 10, 20, 30}},
        {{ColumnId::state, true}, {20, 30, 10, 40}},
        {{ColumnId::time, false}, {40, 20, 30, 10}},
        {{ColumnId::time, true}, {10, 20, 30, 40}},
        {{ColumnId::cpu, false}, {10, 40, 20, 30}},
        {{ColumnId::cpu, true}, {20, 30, 40, 10}},
        {{ColumnId::rss, false}, {20, 10, 30, 40}},
        {{ColumnId::rss, true}, {40, 10, 30, 20}},
        {{ColumnId::command, false}, {40, 20, 30, 10}},
        {{ColumnId::command, true}, {10, 20, 30, 40}},
        {{ColumnId::unit, false}, {40, 10, 30, 20}},
        {{ColumnId::args, false}, {40, 20, 30, 10}},
        {{ColumnId::user, false}, {30, 40, 10, 20}},  // "nobody" before "root"
        {{ColumnId::user, true}, {10, 20, 30, 40}},
    };
    // The user cases sort by name and not by uid, so their expected order holds only if this uid
    // is called "nobody" here.
    ASSERT_EQ(user_name(65534), "nobody");
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one sort's result from becoming the next one's input.
        std::vector<ProcessInfo> sorted = rows;
        sort_rows(sorted, c.order);
        // The failure text uses the key as an index, so every_column has to list its columns in
        // the order of the ColumnId values.
        EXPECT_EQ(pidsOf(sorted), c.pids)
            << every_column[size_t(c.order.key)].name << (c.order.reversed ? " reversed" : "");
    }
}

// ---- From /proc ------------------------------------------------------------------

// A stat line with the fields the columns read chosen.
std::string statWith(int pid, const std::string& command, char state, uint64_t utime,
                     uint64_t stime, uint64_t start, uint64_t rss) {
    // The order and number of the filler fields matter, since the columns are read by position:
    // utime and stime are fields 14 and 15, the start is field 22 and the resident size field 24.
    // The times are in clock ticks and the resident size is in pages.
    std::ostringstream line;
    line << pid << " (" << command << ") " << state << " 1 1 1 0 -1 4194560 100 0 0 0 " << utime
         << ' ' << stime << " 0 0 20 0 1 0 " << start << " 0 " << rss
         << " 18446744073709551615\n";
    return line.str();
}

// A fake proc directory on the real boot clock. now is read once at construction and the tests
// place process starts relative to it, while a snapshot taken afterwards sees a slightly later
// clock. Ages and shares therefore come out a little off the round numbers, which the tolerances
// allow for.
struct FakeTree {
    FakeProc proc;
    long rate = clock_tick_rate();
    uint64_t now = boot_clock_ticks(clock_tick_rate());
    FakeTree() { proc.write("stat", "cpu 0 0 0 0\nbtime 1700000000\n"); }
};

SnapshotRequest everything(const char* root, SortOrder order) {
    SnapshotRequest request;
    request.proc_root = root;
    request.order = order;
    // Asks for the owner, command line and unit of the shown rows. rows_shown keeps its default,
    // under which the rows checked with this request get those texts.
    request.shown_reads = wants_owner | wants_command_line | wants_unit;
    request.cpu_share = true;
    return request;
}

// Each column of a fake tree as the files say, and the rows in each order.
TEST(ColumnsFromProc, AFakeTreeReadAndSortedByEveryKey) {
    FakeTree t;
    const uint64_t rate = uint64_t(t.rate);
    // Stat counts resident memory in pages and the column in KiB: with 4 KiB pages, the 2500 pages
    // of pid 5 are 10000 KiB.
    const uint64_t pageKib = uint64_t(sysconf(_SC_PAGESIZE)) / 1024;
    // pid 5: 10 s old, 5 s of CPU time: 50 % over its life.
    t.proc.write("5/stat",
                 statWith(5, "worker", 'R', 3 * rate, 2 * rate, t.now - 10 * rate, 2500));
    // The literal is split because "\04" would be read as one octal escape. The length 17 takes in
    // the terminator the compiler appends, so the file ends in two NULs, and neither may leave a
    // trailing space in the args checked below.
    t.proc.write("5/cmdline", std::string("worker\0--jobs\0"
                                          "4\0",
                                          17));
    t.proc.write("5/cgroup", "0::/system.slice/work.service\n");
    t.proc.write("6/stat", statWith(6, "idle", 'S', 0, 0, t.now - 100 * rate, 3));
    t.proc.write("6/cmdline", std::string("idle\0", 5));
    // A container's scope is shown by the first 12 characters of its id, without the "docker-"
    // prefix or the ".scope" suffix.
    t.proc.write("6/cgroup", "0::/system.slice/docker-0123456789abcdef0123.scope\n");
    // Starts at the same tick as pid 6 and has used no CPU time either, which makes the two tie on
    // age, time and %CPU. It gets no cmdline file, so its args must fall back to the command name
    // in brackets.
    t.proc.write("7/stat", statWith(7, "kworker/0", 'I', 0, 0, t.now - 100 * rate, 0));
    t.proc.write("7/cgroup", "0::/\n");

    ProcessSnapshot snapshot;
    std::string message;
    ASSERT_TRUE(
        take_snapshot(everything(t.proc.root.c_str(), {ColumnId::pid, false}), snapshot, message))
        << message;
    ASSERT_EQ(pidsOf(snapshot.rows), (std::vector<int>{5, 6, 7}));
    const ProcessInfo& worker = snapshot.rows[0];
    EXPECT_EQ(worker.state, 'R');
    EXPECT_EQ(worker.cpu_seconds, 5u);
    // With no earlier snapshot to compare with, the share covers the whole life: 5 s of 10 s. The
    // margin absorbs the time between building the tree and reading it.
    EXPECT_NEAR(worker.cpu_percent, 50.0, 1.0);
    EXPECT_EQ(worker.rss_kib, 2500 * pageKib);
    EXPECT_EQ(worker.args, "worker --jobs 4");
    EXPECT_EQ(worker.unit, "work.service");
    EXPECT_EQ(snapshot.rows[1].unit, "0123456789ab");
    EXPECT_EQ(snapshot.rows[1].state, 'S');
    EXPECT_EQ(snapshot.rows[2].unit, "-");
    EXPECT_EQ(snapshot.rows[2].args, "[kworker/0]");  // no command line

    struct Case {
        SortOrder order;
        std::vector<int> pids;
    };
    const Case cases[] = {
        {{ColumnId::cpu, false}, {5, 6, 7}},   {{ColumnId::rss, false}, {5, 6, 7}},
        {{ColumnId::rss, true}, {7, 6, 5}},    {{ColumnId::time, false}, {5, 6, 7}},
        {{ColumnId::state, false}, {7, 5, 6}}, {{ColumnId::age, false}, {6, 7, 5}},
        {{ColumnId::age, true}, {5, 6, 7}},    {{ColumnId::unit, false}, {7, 6, 5}},
        {{ColumnId::args, false}, {7, 6, 5}},  {{ColumnId::command, true}, {5, 7, 6}},
    };
    for (const Case& c : cases) {
        // shown_reads stays at its default here, which asks for no texts. The unit and args orders
        // must hold all the same, so the text a sort needs has to be read for the key's sake,
        // whatever the columns show.
        SnapshotRequest request;
        request.proc_root = t.proc.root.c_str();
        request.order = c.order;
        request.cpu_share = true;
        ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
        EXPECT_EQ(pidsOf(snapshot.rows), c.pids)
            << every_column[size_t(c.order.key)].name << (c.order.reversed ? " reversed" : "");
    }
}

// %CPU is the CPU time since the last snapshot over the time since it; a
// new process on the pid starts over from its own start.
TEST(ColumnsFromProc, CpuShareAgainstTheLastSnapshot) {
    FakeTree t;
    const uint64_t rate = uint64_t(t.rate);
    const uint64_t start = t.now - 1000 * rate;
    t.proc.write("9/stat", statWith(9, "job", 'R', 0, 0, start, 1));
    SnapshotRequest request = everything(t.proc.root.c_str(), {ColumnId::cpu, false});
    ProcessSnapshot snapshot;
    std::string message;
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    ASSERT_EQ(snapshot.rows.size(), 1u);
    // Zero ticks over any life is exactly zero, so this first share needs no margin.
    EXPECT_EQ(snapshot.rows[0].cpu_percent, 0.0);

    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // A quarter of a second of CPU time since: about 60 % of the wait.
    t.proc.write("9/stat", statWith(9, "job", 'R', rate / 4, 0, start, 1));
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(snapshot.rows.size(), 1u);
    // A quarter of a second is 25 percent-seconds, so the share is 25 divided by the seconds
    // waited: 62.5 after 0.4 s, 50 after 0.5 s.
    const double expected = 25.0 / elapsed;
    // The sleep lasts at least 0.4 s, which caps the share at 62.5. The lower bound uses the
    // measured time instead, because a loaded machine may wake the test late and so lower the
    // share.
    EXPECT_LE(snapshot.rows[0].cpu_percent, 25.0 / 0.4 + 0.5);
    EXPECT_GE(snapshot.rows[0].cpu_percent, expected - 3.0);

    // The same pid, another start: 2 s of CPU over its 4 s of life.
    t.proc.renew(9, statWith(9, "job", 'R', 2 * rate, 0, boot_clock_ticks(t.rate) - 4 * rate, 1));
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    ASSERT_EQ(snapshot.rows.size(), 1u);
    // Had the old process's ticks stayed the baseline, the extra 1.75 s of CPU time would be set
    // against the brief moment since the last snapshot and give a share far above 50.
    EXPECT_NEAR(snapshot.rows[0].cpu_percent, 50.0, 2.0);
}

// The shown rows get the texts their columns show; the others, and every row
// of a request that shows none of them, get nothing read.
TEST(ColumnsFromProc, OnlyTheShownRowsAreReadForTheirColumns) {
    FakeTree t;
    for (int pid = 11; pid <= 15; ++pid) {
        // Start ticks rise with the pid, from 1100 to 1500, so the default order, oldest first, is
        // 11 to 15 and the first two rows are known in advance.
        t.proc.write(std::to_string(pid) + "/stat",
                     statWith(pid, "p", 'S', 0, 0, uint64_t(pid) * 100, 1));
        t.proc.write(std::to_string(pid) + "/cmdline", std::string("p\0", 2));
        t.proc.write(std::to_string(pid) + "/cgroup", "0::/system.slice/p.service\n");
    }
    SnapshotRequest request;
    request.proc_root = t.proc.root.c_str();
    ProcessSnapshot snapshot;
    std::string message;
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    for (const ProcessInfo& row : snapshot.rows) {
        EXPECT_FALSE(row.has_owner) << row.pid;
        EXPECT_EQ(row.args, "") << row.pid;
        EXPECT_EQ(row.unit, "") << row.pid;
    }
    request.rows_shown = 2;
    // The owner is left out, so has_owner must stay false even on the two shown rows: only what is
    // asked for is read.
    request.shown_reads = wants_unit | wants_command_line;
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    ASSERT_EQ(pidsOf(snapshot.rows), (std::vector<int>{11, 12, 13, 14, 15}));
    for (size_t i = 0; i < snapshot.rows.size(); ++i) {
        EXPECT_EQ(snapshot.rows[i].unit, i < 2 ? "p.service" : "") << i;
        EXPECT_EQ(snapshot.rows[i].args, i < 2 ? "p" : "") << i;
        EXPECT_FALSE(snapshot.rows[i].has_owner) << i;
    }
}

// Whatever the order, the metrics name the N oldest and count by age as
// the default order does.
TEST(ColumnsFromProc, MetricsKeepTheOldestUnderAnySort) {
    FakeTree t;
    const uint64_t rate = uint64_t(t.rate);
    // Ages of 4 to 9 steps, all within the machine's uptime (the snapshot
    // ages them by the real boot clock; a start before the boot would wrap):
    // hour steps where it has been up long enough.
    const uint64_t step = std::min<uint64_t>(3600, t.now / rate / 10) * rate;
    // CPU time rises with the pid while age falls, so sorting by time puts the oldest rows last.
    // Metrics that simply took the first three rows would then name 26, 25 and 24.
    for (int pid = 21; pid <= 26; ++pid)
        t.proc.write(std::to_string(pid) + "/stat",
                     statWith(pid, "metric", 'S', uint64_t(pid) * rate, 0,
                              t.now - uint64_t(30 - pid) * step, 1));
    ProcessSnapshot byAge, byCpu;
    std::string message;
    SnapshotRequest request;
    request.proc_root = t.proc.root.c_str();
    // The detail rows are the oldest ones and not the first in the chosen order, which is why
    // their owners are still there after the sort by time below.
    request.detail_rows = 3;
    ASSERT_TRUE(take_snapshot(request, byAge, message)) << message;
    request.order = {ColumnId::time, false};
    ASSERT_TRUE(take_snapshot(request, byCpu, message)) << message;
    ASSERT_EQ(pidsOf(byCpu.rows), (std::vector<int>{26, 25, 24, 23, 22, 21}));
    const PrometheusSnapshot a = prometheus_snapshot(byAge, 3);
    const PrometheusSnapshot b = prometheus_snapshot(byCpu, 3);
    ASSERT_EQ(b.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.rows[i].pid, 21 + int(i));
        EXPECT_EQ(b.rows[i].pid, a.rows[i].pid);
        EXPECT_EQ(b.rows[i].user, "root") << "the oldest rows keep their owners";
    }
    EXPECT_TRUE(
        std::equal(std::begin(a.older_than), std::end(a.older_than), std::begin(b.older_than)));
    EXPECT_EQ(prometheus_text(a), prometheus_text(b));
}

// The stat and status files of three real children, read before and after.
uint64_t statField(pid_t pid, int field) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    StatLine line;
    // A line that does not split gives the largest value, which no real field comes near, so the
    // equality and lower-bound checks built on it fail instead of passing on a zero.
    if (!split_stat_line(text.data(), text.size(), line)) return UINT64_MAX;
    return stat_unsigned(line.field(field));
}

char stateLetter(pid_t pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    StatLine line;
    if (!split_stat_line(text.data(), text.size(), line)) return '?';
    return line.field(stat_state).empty() ? '?' : line.field(stat_state)[0];
}

// The command line's NULs as spaces, the last ones dropped.
std::string spacedCommandLine(pid_t pid) {
    // The trailing NULs have to go before the replacement, or they would turn into trailing spaces
    // that the args column does not have.
    std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// Compares rows with live processes whose values keep moving. Counters that only grow are read
// before and after the snapshot and must enclose the row's value; steady ones, such as the
// sleeper's resident size, are compared directly.
TEST(ColumnsFromProc, RealChildrenAgainstTheirProcFiles) {
    const pid_t busy = fork();
    // The child must never leave this loop, or it would go on running the test as a second
    // process. The empty volatile asm counts as a side effect, so the compiler may not assume that
    // the loop ends or remove it.
    if (busy == 0)
        for (;;) asm volatile("" ::: "memory");  // spins until killed
    ASSERT_GT(busy, 0);
    const pid_t sleeper = startSleeper("1000", "my-sleeper");
    // Taking on another uid is a privileged step, so this child needs the tests to run as root.
    const pid_t nobody = startNamedChild("as-nobody", 65534);
    ASSERT_GT(sleeper, 0);
    ASSERT_GT(nobody, 0);
    // CPU time is counted in whole ticks, so the children need enough life for one tick to weigh
    // little: at 100 ticks a second, 1.2 s is 120 ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    const long rate = clock_tick_rate();
    const uint64_t busyBefore =
        statField(busy, stat_user_time) + statField(busy, stat_system_time);
    const uint64_t sleeperRss = statField(sleeper, stat_resident);
    SnapshotRequest request = everything("/proc", {ColumnId::cpu, false});
    ProcessSnapshot snapshot;
    std::string message;
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    const uint64_t busyAfter =
        statField(busy, stat_user_time) + statField(busy, stat_system_time);
    // The pointers lead into snapshot.rows and hold only until the next take_snapshot fills it
    // again, so the rows are looked up afresh after the second one.
    auto rowOf = [&](pid_t pid) -> const ProcessInfo* {
        for (const ProcessInfo& row : snapshot.rows)
            if (row.pid == pid) return &row;
        return nullptr;
    };
    const ProcessInfo* b = rowOf(busy);
    const ProcessInfo* s = rowOf(sleeper);
    const ProcessInfo* n = rowOf(nobody);
    ASSERT_TRUE(b && s && n);
    // Since its start: a child that spins all its life is near 100 % (a
    // shared machine may lend it less), one that sleeps near 0.
    EXPECT_GT(b->cpu_percent, 50.0);
    EXPECT_LT(b->cpu_percent, 101.0);
    EXPECT_LT(s->cpu_percent, 2.0);
    // Both bounds are divided down to whole seconds as the column is: at 100 ticks a second, 119
    // and 121 ticks both give 1.
    EXPECT_GE(b->cpu_seconds, busyBefore / uint64_t(rate));
    EXPECT_LE(b->cpu_seconds, busyAfter / uint64_t(rate));
    EXPECT_EQ(b->state, 'R');
    EXPECT_EQ(s->state, stateLetter(sleeper));
    EXPECT_EQ(s->rss_kib, sleeperRss * uint64_t(sysconf(_SC_PAGESIZE) / 1024));
    EXPECT_EQ(s->args, "my-sleeper 1000");
    EXPECT_EQ(n->args, spacedCommandLine(nobody));
    // The uid changed without an exec: its entry stays root's, the status
    // file's effective uid names it.
    EXPECT_TRUE(n->has_owner);
    EXPECT_EQ(n->uid, 65534u);
    CellScratch scratch;
    EXPECT_EQ(user_cell(*n, scratch), "nobody");
    // The unit depends on where the tests run, so the expected text is read from the same process
    // and not written out.
    EXPECT_EQ(s->unit, read_process_unit("/proc", sleeper));

    // The busy child goes before the sleeper in a sort by %CPU (others on a
    // shared machine may go before both), and again over the time since.
    EXPECT_LT(b, s);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(take_snapshot(request, snapshot, message)) << message;
    b = rowOf(busy);
    s = rowOf(sleeper);
    ASSERT_TRUE(b && s);
    // The bound is lower than for the first snapshot because the share now covers only about half
    // a second, in which a busy machine can hold the child back more.
    EXPECT_GT(b->cpu_percent, 40.0);
    EXPECT_LT(s->cpu_percent, 2.0);
    EXPECT_LT(b, s);

    // The spinning child never ends by itself, so it is killed before it is handed to endChild.
    kill(busy, SIGKILL);
    endChild(busy);
    endChild(sleeper);
    endChild(nobody);
}

}  // namespace

namespace {

// ---- The window's room -------------------------------------------------------------

// The minimum size hint keeps the chosen columns and 12 characters of the
// rest column; the default columns keep today's hint.
TEST(ColumnRoom, TheSizeHintGrowsWithTheChosenColumns) {
    EXPECT_EQ(main_layout_min_size(1.0, chosen_columns(ColumnChoice{})),
              main_layout_min_size(1.0));
    EXPECT_EQ(main_layout_min_size(1.0), (LayoutSize{635, 210}));
    // The 670 in the table is pid 90, user 110, age 140, cpu 60, rss 70 and unit 200. With 60
    // around the columns and 82 for the rest column that makes 812 pixels, and twice as many at
    // scale 2.
    struct Case {
        const char* list;
        double scale;
        int width;
    };
    // 40 of margins, 20 for the scroll bar, the fixed columns, and 12
    // characters of 6 pixels with 10 of padding for the rest column.
    const Case cases[] = {
        {"pid,user,age,cpu,rss,unit,args", 1.0, 40 + 20 + 670 + 82},
        {"pid,user,age,cpu,rss,unit,args", 2.0, 2 * (40 + 20 + 670 + 82)},
        {"pid,command,args", 1.0, 635},  // 90 + 106 + 82 + 60 fits in the controls' width
        {"pid,user,started,age,state,time,cpu,rss,unit,command,args", 1.0,
         40 + 20 + 90 + 110 + 190 + 140 + 30 + 100 + 60 + 70 + 200 + 106 + 82},
    };
    for (const Case& c : cases) {
        ColumnChoice choice;
        std::string wrong;
        ASSERT_TRUE(parse_column_choice(c.list, choice, wrong));
        const std::vector<ProcessColumn> columns = chosen_columns(choice);
        const LayoutSize least = main_layout_min_size(c.scale, columns);
        EXPECT_EQ(least.width, c.width) << c.list << " at " << c.scale;
        // At that width the rest column has its 12 characters.
        const MainLayout l = main_layout(least.width, least.height, c.scale, columns);
        // command_width is the width of the rest column, even where that is ARGS. It may exceed
        // 82, since a short list such as "pid,command,args" gets the wider minimum of the controls
        // and the rest column takes what is left over.
        EXPECT_GE(l.command_width, int(std::lround(82 * c.scale))) << c.list;
    }
}

}  // namespace
