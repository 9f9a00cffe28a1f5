/*
 * Exercises the process table from parsing one stat line, through age texts, ordering and
 * printing, to collecting a whole snapshot. The first tests hand literal text or hand-built rows
 * straight to the parsing and printing functions and compare the output byte for byte. The later
 * ones lay out a FakeProc tree, pass its root to collect_processes or read_live_counts, and check
 * rows, counts or the error message. Two tests read the real /proc, so they check mainly bounds
 * and relations that hold on a busy machine. The time zone is state of the whole process, so tests
 * that compare STARTED texts set it first through useTimeZone.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/proc/console_table.h"
#include "app/proc/proc_read.h"
#include "app/proc/process_columns.h"
#include "app/proc/snapshot.h"
#include "app/proc/top_n.h"
#include "support/as_user.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/sleepers.h"

namespace {

// Builds a row by hand for the tests that need no /proc. Text too long for its field is cut by
// snprintf and still terminated, and start_time is left at its initial value, so a test that
// depends on it must set it.
ProcessInfo row(int pid, const char* command, const char* started, long age,
                const char* ageText) {
    ProcessInfo info{};
    info.pid = pid;
    std::snprintf(info.command, sizeof info.command, "%s", command);
    std::snprintf(info.started, sizeof info.started, "%s", started);
    info.age = age;
    std::snprintf(info.age_text, sizeof info.age_text, "%s", ageText);
    return info;
}

// Captures what print_process_table writes as a string, so that tests can compare exact bytes.
std::string printed(const std::vector<ProcessInfo>& rows, long n) {
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    print_process_table(rows, n, out);
    // The stream must be closed before data and size are used: open_memstream brings them up to
    // date only on a flush or close. The buffer it allocated then belongs to this function, which
    // frees it after copying.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Returns the first row with this pid, or null if there is none. The pointer leads into rows, so
// it holds only while that vector lives and is not changed.
const ProcessInfo* findPid(const std::vector<ProcessInfo>& rows, int pid) {
    for (const ProcessInfo& info : rows)
        if (info.pid == pid) return &info;
    return nullptr;
}

// Sets the zone for the whole test process and does not put the old one back, so a later test that
// depends on local time has to set its own.
void useTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    // A changed TZ takes effect for certain only after tzset, because localtime_r is not required
    // to look at the variable again.
    tzset();
}

}  // namespace

// ---- One stat line ----------------------------------------------------------

TEST(ParseStatLine, TableOfLines) {
    // Longer than the command field can hold: the case using it expects 255 bytes, so an overlong
    // name is cut and the line still parses.
    const std::string longName(300, 'n');
    struct Case {
        std::string line;
        bool ok;
        std::string command;
        uint64_t ticks;
    };
    // clang-format off
    const Case cases[] = {
        {"1 (systemd)" + kStatFields3To21 + "12 34 56\n", true, "systemd", 12},
        {"5 (a) b)" + kStatFields3To21 + "700 1\n", true, "a) b", 700},
        {"5 ((x)" + kStatFields3To21 + "9\n", true, "(x", 9},
        {"6 ()" + kStatFields3To21 + "1\n", true, "", 1},
        {"7 (" + longName + ")" + kStatFields3To21 + "3\n", true, std::string(255, 'n'), 3},
        {"8 (new\nline)" + kStatFields3To21 + "4\n", true, "new\nline", 4},
        // field 22 is the last one, with or without the newline
        {"9 (last)" + kStatFields3To21 + "42", true, "last", 42},
        {"9 (last)" + kStatFields3To21 + "42\n", true, "last", 42},
        // runs of spaces separate like one
        {"10 (sp)   S  1 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0     77  8\n", true, "sp", 77},
        // a start-time token without digits reads as 0; a huge one saturates
        {"11 (nd)" + kStatFields3To21 + "abc 1\n", true, "nd", 0},
        {"11 (nd)" + kStatFields3To21 + "12abc 1\n", true, "nd", 12},
        {"12 (big)" + kStatFields3To21 + "99999999999999999999999 1\n", true, "big", UINT64_MAX},
        // only the single space separates: after a space, the newline is
        // field 22 itself, and it has no digits
        {"13 (nl)" + kStatFields3To21 + "\n", true, "nl", 0},
        // field 22 missing: the line ends after field 21; fields on a
        // second line do not count
        {"13 (short)" + kStatFields3To21.substr(0, kStatFields3To21.size() - 1) + "\n", false, "", 0},
        {"13 (short)" + kStatFields3To21.substr(0, kStatFields3To21.size() - 1) + "\n5 6\n", false, "", 0},
        // the text ends at a NUL byte, as it does for the string functions
        {std::string("19 (a\0b)", 8) + kStatFields3To21 + "5\n", false, "", 0},
        {"19 (a)" + kStatFields3To21.substr(0, 10) + std::string("\0", 1) + kStatFields3To21.substr(10) + "5\n",
         false, "", 0},
        // no state at all
        {"14 (bare)", false, "", 0},
        {"14 (bare)    \n", false, "", 0},
        // parentheses missing or in the wrong order
        {"15 nothing S 1 2 3\n", false, "", 0},
        {"16 (open only S 1 2 3\n", false, "", 0},
        {"17 close only) S 1 2 3\n", false, "", 0},
        {"18 )x(" + kStatFields3To21 + "5\n", false, "", 0},
        {"", false, "", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedStat parsed{};
        // The length goes in separately from the pointer, so the two lines with a NUL inside reach
        // the parser whole. Their expected refusal therefore comes from the parser stopping at the
        // NUL, not from the test having passed a shorter text.
        const bool ok = parse_stat_line(c.line.data(), c.line.size(), parsed);
        EXPECT_EQ(ok, c.ok);
        // The fields are compared only when success was both expected and reported. For a refused
        // line the test demands nothing of what parsed holds.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(std::string(parsed.command), c.command);
        EXPECT_EQ(parsed.start_ticks, c.ticks);
    }
}

// Guards against reading up to a terminator instead of up to the length. The same buffer is passed
// twice with different lengths, and the digits past each limit are still there in memory.
TEST(ParseStatLine, ReadsOnlyTheGivenBytes) {
    // The field after the length limit must not be read.
    const std::string line = "1 (cut)" + kStatFields3To21 + "123456";
    ParsedStat parsed{};
    // Dropping the last three bytes leaves "123" as the start time, although "456" follows
    // directly in the string.
    ASSERT_TRUE(parse_stat_line(line.data(), line.size() - 3, parsed));
    EXPECT_EQ(parsed.start_ticks, 123u);
    // Dropping all six digits ends the text at the space after field 21, so field 22 does not
    // exist and the line is refused. This differs from the "(nl)" case above, where a newline
    // after that space counts as a field without digits and reads as 0.
    EXPECT_FALSE(parse_stat_line(line.data(), line.size() - 6, parsed));
}

// Field 9, the flags, with fields 3 to 8 before it and 10 to 22 after it.
std::string flagsLine(const std::string& flags) {
    return "2 (kthreadd) S 0 0 0 0 -1 " + flags + " 0 0 0 0 0 0 0 0 20 0 1 0 31 0 0\n";
}

// Checks that field 9 is picked by position and that the kernel-thread test looks at one bit. For
// example 2129984 is 2097152 + 32832, so the bit is set, while 2097151 has each lower bit set and
// still must not count.
TEST(ParseStatLine, FlagsFieldAndTheKernelThreadBit) {
    struct Case {
        std::string line;
        uint32_t flags;
        bool kernelThread;
    };
    // clang-format off
    const Case cases[] = {
        {flagsLine("4194560"), 0x00400100, false},   // a user process
        {flagsLine("2129984"), 0x00208040, true},    // kthreadd
        {flagsLine("69238880"), 0x04208060, true},   // a worker thread
        {flagsLine("2097152"), 0x00200000, true},    // the bit alone
        {flagsLine("2097151"), 0x001fffff, false},   // every bit below it
        {flagsLine("0"), 0, false},
        {flagsLine("x"), 0, false},                  // no digits read as 0
        {"3 (sp)  S  0 0 0 0 -1   2129984  0 0 0 0 0 0 0 0 20 0 1 0 31\n", 0x00208040, true},
        // a command with ") S 1 ..." inside does not shift the fields
        {"4 (a) S 1 1 1 0 -1 2097152 b) S 0 0 0 0 -1 64 0 0 0 0 0 0 0 0 20 0 1 0 31\n", 64,
         false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedStat parsed{};
        ASSERT_TRUE(parse_stat_line(c.line.data(), c.line.size(), parsed));
        EXPECT_EQ(parsed.flags, c.flags);
        EXPECT_EQ((parsed.flags & kernel_thread_flag) != 0, c.kernelThread);
        // Each case has 31 in field 22. Checking it as well shows that picking out the flags on
        // the way did not upset the count of the later fields.
        EXPECT_EQ(parsed.start_ticks, 31u);
    }
}

// ---- Age texts, order, top N ---------------------------------------------------

TEST(AgeText, BothSidesOfEveryBoundary) {
    // The layout changes at 3600 and 86400 seconds, and from a day on the seconds are dropped:
    // 90061 is 86400 + 3600 + 60 + 1 and shows as "1d 01h 01m". Negative ages keep the
    // minutes-and-seconds layout: -3661 / 60 is -61 and -61 % 60 is -1, which gives "-1m -1s" and
    // loses the hour. The LONG_MAX text assumes a 64-bit long.
    const struct {
        long age;
        const char* text;
    } cases[] = {
        {0, "00m 00s"},
        {1, "00m 01s"},
        {59, "00m 59s"},
        {60, "01m 00s"},
        {3599, "59m 59s"},
        {3600, "01h 00m 00s"},
        {3661, "01h 01m 01s"},
        {86399, "23h 59m 59s"},
        {86400, "1d 00h 00m"},
        {86459, "1d 00h 00m"},
        {90061, "1d 01h 01m"},
        {863999, "9d 23h 59m"},
        {864000, "10d 00h 00m"},
        {3895860, "45d 02h 11m"},
        {LONG_MAX, "106751991167300d 15h 30m"},
        // negative ages are not clamped: truncating division, signed parts
        {-1, "00m -1s"},
        {-61, "-1m -1s"},
        {-3600, "00m 00s"},
        {-3661, "-1m -1s"},
        {-86400, "00m 00s"},
        {-600, "-10m 00s"},
    };
    std::vector<ProcessInfo> table;
    table.clear();
    // The text "stale" is there to be replaced. A row that fill_age_texts left alone would still
    // show it and fail the comparison.
    for (const auto& c : cases) table.push_back(row(1, "x", "", c.age, "stale"));
    fill_age_texts(table);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].age);
        EXPECT_STREQ(table[i].age_text, cases[i].text);
    }
}

// A comparison handed to a standard sort must answer false for equal elements, or the sort's
// behaviour is undefined, hence the case with both age and pid equal. Breaking ties by pid makes
// the order of rows with the same age predictable.
TEST(OlderFirst, AgeDecidesThenPid) {
    const struct {
        long ageA;
        int pidA;
        long ageB;
        int pidB;
        bool aFirst;
        // clang-format off
    } cases[] = {
        {100, 50, 10, 1, true},    // older goes first whatever the pids
        {10, 1, 100, 50, false},
        {5, 3, 5, 4, true},        // equal ages: ascending pid
        {5, 4, 5, 3, false},
        {5, 4, 5, 4, false},       // irreflexive
        {-1, 1, -2, 0, true},      // negative ages compare the same way
    };
    // clang-format on
    for (const auto& c : cases) {
        ProcessInfo a = row(c.pidA, "a", "", c.ageA, "");
        ProcessInfo b = row(c.pidB, "b", "", c.ageB, "");
        // start_time is not the key: the example rows carry ages only
        a.start_time = 0;
        // If start times decided, a with 0 would count as older than b with 1000 in each case, and
        // the cases that expect false would fail.
        b.start_time = 1000;
        EXPECT_EQ(older_first(a, b), c.aFirst)
            << c.ageA << "/" << c.pidA << " vs " << c.ageB << "/" << c.pidB;
    }
}

TEST(ParseTopN, ReadsLikeAtolWithinOneToIntMax) {
    // The result is held to the range 1 to INT_MAX, so callers need no check for zero or negative
    // counts. "- 3" gives 1 because a space after the sign ends the number at 0, which is then
    // raised to 1. Values too big for a long must saturate, where the behaviour of plain atol is
    // undefined.
    const struct {
        const char* text;
        int n;
        // clang-format off
    } cases[] = {
        {"10", 10},         {"0", 1},
        {"-5", 1},          {"abc", 1},
        {"", 1},            {"3x", 3},
        {"100000", 100000}, {" \t\n7", 7},
        {"+8", 8},          {"- 3", 1},
        {"1", 1},           {"007", 7},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", 1},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(parse_top_n(c.text), c.n) << '"' << c.text << '"';
    // A string of five bytes with a NUL in the middle: the number ends there, giving 12 rather
    // than 1234. The literal is split because "\034" in one piece would be a single octal escape.
    EXPECT_EQ(parse_top_n(std::string("12\0"
                                      "34",
                                      5)),
              12);
}

// ---- Console table -----------------------------------------------------------

TEST(PrintProcessTable, ByteExactForEveryN) {
    std::vector<ProcessInfo> table;
    table = {
        row(1, "systemd", "2026-10-23 08:00:00", 3895860, "45d 02h 11m"),
        row(456, "mysqld", "2026-10-23 08:05:12", 3895560, "45d 02h 06m"),
        row(12345678, "kworker/0:1H-events (x)", "2026-11-15 09:12:45", LONG_MAX,
            "106751991167300d 15h 30m"),
    };
    // The expected bytes are written out in full, so a change to a column's width or spacing has
    // to be made here as well as in the other printing tests.
    const std::string header = "    PID  STARTED              AGE             COMMAND\n";
    const std::string r1 = "      1  2026-10-23 08:00:00  45d 02h 11m     systemd\n";
    const std::string r2 = "    456  2026-10-23 08:05:12  45d 02h 06m     mysqld\n";
    // The pid has eight digits in a column of seven, and the age text has 24 characters in a
    // column of fourteen. Both are printed whole and push the rest of the line to the right;
    // nothing is cut to keep the columns aligned.
    const std::string r3 =
        "12345678  2026-11-15 09:12:45  106751991167300d 15h 30m  kworker/0:1H-events (x)\n";
    // The header is printed even when no row is asked for. A negative count behaves like zero and
    // must not turn into a huge unsigned number.
    EXPECT_EQ(printed(table, 0), header);
    EXPECT_EQ(printed(table, -3), header);
    EXPECT_EQ(printed(table, 1), header + r1);
    EXPECT_EQ(printed(table, 2), header + r1 + r2);
    // The third row has by far the greatest age yet comes last, so printing keeps the order it is
    // given. Sorting has to happen before the call.
    EXPECT_EQ(printed(table, 3), header + r1 + r2 + r3);
    // A count beyond the number of rows prints what there is and must not read past the end of the
    // vector.
    EXPECT_EQ(printed(table, parse_top_n("100000")), header + r1 + r2 + r3);

    table.clear();
    EXPECT_EQ(printed(table, 10), header);
}

TEST(PrintProcessTable, HugeNPrintsEveryRow) {
    std::vector<ProcessInfo> table;
    table.clear();
    for (int pid = 1; pid <= 300; ++pid)
        table.push_back(row(pid, "p", "2026-10-23 08:00:00", 300 - pid, "00m 00s"));
    std::string text = printed(table, parse_top_n("100000"));
    size_t lines = 0;
    // The comparison yields 0 or 1, so this counts newlines. The expected 301 are the header and
    // 300 rows.
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 301u);
    // The leading newline ties the match to the start of a line, so the padding before the pid is
    // checked too.
    EXPECT_NE(text.find("\n    300  2026-10-23 08:00:00  00m 00s         p\n"),
              std::string::npos);
}

TEST(PrintProcessTable, ControlBytesPrintAsQuestionMarks) {
    std::vector<ProcessInfo> table;
    // Names as a process could set them, with escape sequences that would act on a terminal if
    // printed raw. The second name is split into two literals because a hex escape swallows each
    // hex digit that follows, so the 2 would otherwise become part of it.
    table = {row(7, "a\x1b[2Jb\a\t\x7f\x01\x1f \xc3\xa9~", "2026-10-23 08:00:00", 0, "00m 00s"),
             // A CSI in UTF-8, and a CJK name the kernel cut to 15 bytes.
             row(8,
                 "x\xc2\x9b"
                 "2Jy",
                 "2026-10-23 08:00:00", 0, "00m 00s"),
             row(9, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x96\x87\xe5\xad",
                 "2026-10-23 08:00:00", 0, "00m 00s"),
             // Plain ASCII but for one DEL: the fast path must not take it.
             row(10, " ~del\x7fname~ ", "2026-10-23 08:00:00", 0, "00m 00s")};
    EXPECT_EQ(printed(table, 4),
              "    PID  STARTED              AGE             COMMAND\n"
              "      7  2026-10-23 08:00:00  00m 00s         a?[2Jb????? \xc3\xa9~\n"
              "      8  2026-10-23 08:00:00  00m 00s         x?2Jy\n"
              "      9  2026-10-23 08:00:00  00m 00s         "
              "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x96\x87??\n"
              "     10  2026-10-23 08:00:00  00m 00s          ~del?name~ \n");
    // Only the output is made safe; the stored name stays as it came.
    EXPECT_STREQ(table[0].command, "a\x1b[2Jb\a\t\x7f\x01\x1f \xc3\xa9~");
}

// Cell texts of every length around the copies' sizes, from none to past
// 32 bytes, print whole and nothing else.
TEST(PrintProcessTable, TextsOfEveryLengthPrintWhole) {
    std::vector<ProcessInfo> table;
    table.clear();
    std::string expected = "    PID  STARTED              AGE             COMMAND\n";
    for (size_t length = 0; length <= 40; ++length) {
        std::string command, age;
        // Running through the alphabet makes neighbouring bytes differ, so a copy that is shifted,
        // repeated or too long shows up in the comparison.
        for (size_t i = 0; i < length; ++i) command += char('a' + i % 26);
        // The age stops growing at 31 characters while the command goes on to 40. The expected
        // line is built from these strings, so it matches only if the row's fields hold them
        // without cutting.
        for (size_t i = 0; i < std::min<size_t>(length, 31); ++i) age += char('A' + i % 26);
        table.push_back(row(int(length), command.c_str(), "2026-10-23 08:00:00", 0, age.c_str()));
        char line[256];
        // "%-14s" pads a short age on the right and lets a long one run over, which is the rule
        // the table follows. Length 0 therefore gives fourteen spaces, and length 15 moves the
        // command one place to the right.
        std::snprintf(line, sizeof line, "%7d  2026-10-23 08:00:00  %-14s  %s\n", int(length),
                      age.c_str(), command.c_str());
        expected += line;
    }
    EXPECT_EQ(printed(table, 100), expected);
}

// The PID text is made by hand for the list and the console alike: it must
// be what "%d" makes at both ends of the range.
TEST(ProcessColumns, PidTextIsWhatPrintfMakes) {
    // INT32_MIN is the hard case: its positive counterpart does not fit in 32 bits, so simply
    // negating it would overflow. Zero must still give one digit, and 9 and 10 lie on either side
    // of a change in length.
    for (int32_t pid : {0, 1, 9, 10, 4194304, INT32_MAX, -1, -10, INT32_MIN}) {
        ProcessInfo info{};
        info.pid = pid;
        // A named variable, so that a text placed in the scratch space is still there when the
        // comparison reads it.
        CellScratch scratch;
        char want[16];
        std::snprintf(want, sizeof want, "%d", pid);
        EXPECT_EQ(process_columns[pid_column].text(info, scratch), want);
    }
}

// Every write(2) a table makes, one record each: a SOCK_SEQPACKET socket keeps
// the boundaries that a pipe would merge.
struct RecordedWrites {
    std::vector<std::string> writes;
};

// Prints through one end of a socket pair while a thread collects records from the other, so a
// test can see how the output was divided into writes. The text in before, if not null, is put
// into the stream's buffer first, as if a caller had already printed something.
RecordedWrites printedThroughSocket(const std::vector<ProcessInfo>& rows, long n,
                                    const char* before) {
    RecordedWrites recorded;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        ADD_FAILURE() << "socketpair failed";
        return recorded;
    }
    // The reader has to run alongside the printing. The socket holds only a limited amount, so
    // with nobody receiving, a big table would block in its write and the test would hang.
    std::thread reader([&] {
        // A record longer than the buffer would lose its tail, because recv on this type of socket
        // discards what does not fit. One MiB therefore has to remain larger than the biggest
        // single write of the table.
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t got = recv(fds[1], buffer.data(), buffer.size(), 0);
            // Zero means that the writing end was closed, which is the normal way out. A negative
            // result is an error and ends the loop too, leaving the records short for the caller's
            // checks to notice.
            if (got <= 0) break;
            recorded.writes.emplace_back(buffer.data(), static_cast<size_t>(got));
        }
    });
    // The stream takes over fds[0], so fclose closes it and it must not be closed again
    // separately.
    FILE* out = fdopen(fds[0], "w");
    if (before) std::fputs(before, out);
    print_process_table(rows, n, out);
    // Closing flushes what is left and ends the connection. It must come before the join, since
    // the reader waits in recv until it sees the end.
    std::fclose(out);
    // The vector is filled by the reader thread without a lock, so it may be looked at only once
    // that thread has finished.
    reader.join();
    close(fds[1]);
    return recorded;
}

TEST(PrintProcessTable, BigTableLeavesInPiecesOfAtLeast64KiB) {
    std::vector<ProcessInfo> table;
    table.clear();
    // Rows of every width: negative and eight-digit pids, an empty STARTED,
    // AGE texts shorter and longer than their column, long and empty names.
    std::string expected = "    PID  STARTED              AGE             COMMAND\n";
    for (int i = 0; i < 30000; ++i) {
        // Multiples of 97 give negative pids, other multiples of 13 give eight digits, and the
        // rest are small. For example 97 gives -97, 13 gives 10000013 and 14 gives 15.
        int pid = i % 97 == 0 ? -i : i % 13 == 0 ? 10000000 + i : i + 1;
        std::string command = i % 50 == 0   ? std::string(255, 'c')
                              : i % 71 == 0 ? ""
                                            : "worker-" + std::to_string(i);
        // An empty STARTED is not padded to the column's width. Such a row has just the two
        // separators, four spaces, between pid and age.
        const char* started = i % 31 == 0 ? "" : "2026-10-23 08:00:00";
        const char* age = i % 17 == 0 ? "106751991167300d 15h 30m" : "45d 02h 11m";
        table.push_back(row(pid, command.c_str(), started, 30000 - i, age));
        char line[512];
        // The longest row needs 8 + 2 + 19 + 2 + 24 + 2 + 255 + 1 = 313 bytes, so it fits in the
        // buffer. A wider column or longer name has to be checked against this size, or the
        // expected text would be cut.
        std::snprintf(line, sizeof line, "%7d  %s  %-14s  %s\n", pid, started, age,
                      command.c_str());
        expected += line;
    }

    const struct {
        const char* before;  // what out already buffered
        size_t rows;
    } cases[] = {{nullptr, 30000}, {"buffered first\n", 30000}, {nullptr, 10}};
    for (const auto& c : cases) {
        RecordedWrites recorded =
            printedThroughSocket(table, static_cast<long>(c.rows), c.before);
        // Must stop the test here, because the checks below index the first record.
        ASSERT_FALSE(recorded.writes.empty());
        size_t first = 0;
        if (c.before) {
            // Text already waiting in the stream has to leave before the table, and as a record of
            // its own. If the table were written straight to the descriptor without flushing
            // first, the order would be reversed.
            EXPECT_EQ(recorded.writes[0], c.before);
            first = 1;
        }
        std::string joined;
        for (size_t i = first; i < recorded.writes.size(); ++i) {
            // The size rule applies to all table writes except the last, which carries whatever is
            // left over.
            if (i + 1 < recorded.writes.size()) {
                EXPECT_GE(recorded.writes[i].size(), 64u * 1024) << "write " << i;
            }
            joined += recorded.writes[i];
        }
        size_t end = 0;
        // Finds where the expected text ends for this many rows by stepping over one newline per
        // line. The loop runs once more than there are rows because of the header: 10 rows need 11
        // newlines. No name in this table contains a newline, so the count is exact.
        for (size_t lines = 0; lines <= c.rows; ++lines) end = expected.find('\n', end) + 1;
        EXPECT_EQ(joined, expected.substr(0, end)) << c.rows << " rows";
        if (c.rows == 10) {
            EXPECT_EQ(recorded.writes.size(), first + 1) << "a small table leaves in one write";
        }
    }
}

// ---- Snapshots of a fake /proc -------------------------------------------------

TEST(CollectProcesses, BootTimeFailures) {
    const std::string longLine = "intr" + std::string(600, ' ') + "0 1 2 3\n";
    // The long lines are sized around 8192 bytes. A line of 8191 and its newline fill exactly
    // that, so btime begins the next piece and must be found. "intr" with 8188 spaces also fills
    // it, but there the same word starts the next piece in the middle of a line and must be
    // ignored. The start of a piece alone therefore does not prove the start of a line.
    const struct {
        const char* name;
        bool hasStat;
        std::string stat;
        const char* message;  // nullptr: success
        // clang-format off
    } cases[] = {
        {"no stat file", false, "", "graytop: cannot read boot time from /proc/stat"},
        {"no btime line", true, "cpu 1 2 3\nctxt 5\nprocesses 9\n", "graytop: cannot read boot time from /proc/stat"},
        {"btime 0", true, "cpu 1\nbtime 0\n", "graytop: cannot read boot time from /proc/stat"},
        {"btime without digits", true, "btime x\n", "graytop: cannot read boot time from /proc/stat"},
        {"btime not at line start", true, " btime 1700000000\nxbtime 1700000000\n",
         "graytop: cannot read boot time from /proc/stat"},
        {"empty stat file", true, "", "graytop: cannot read boot time from /proc/stat"},
        {"btime after a long line", true, "cpu 1\n" + longLine + "btime 1700000000\n", nullptr},
        {"btime without a space", true, "btime1700000000\n", nullptr},
        // Lines longer than a read of the file, and lines ending where a read does.
        {"btime after a 20000-byte line", true, "intr" + std::string(20000, '0') + "\nbtime 1700000000\n", nullptr},
        {"btime after a line of 8191 bytes", true, std::string(8191, 'c') + "\nbtime 1700000000\n", nullptr},
        {"btime after a line of 8192 bytes", true, std::string(8192, 'c') + "\nbtime 1700000000\n", nullptr},
        {"btime where a read ends, inside a line", true, "intr" + std::string(8188, ' ') + "btime 1700000000\n",
         "graytop: cannot read boot time from /proc/stat"},
        {"btime past a read, inside a line", true, "intr" + std::string(8189, ' ') + "btime 1700000000\n",
         "graytop: cannot read boot time from /proc/stat"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProc proc;
        if (c.hasStat) proc.write("stat", c.stat);
        // A valid process is present in each case, so a failure can come only from the boot time.
        // With a start of 0 ticks, its start_time must equal btime exactly.
        proc.process(1, "init", "0");
        ProcessSnapshot snapshot;
        // A leftover row from an earlier use: it has to be gone after success and after failure
        // alike, so that a caller never shows old rows beside an error.
        snapshot.rows = {row(99, "stale", "", 0, "")};
        std::string message;
        bool ok = collect_processes(snapshot, message, proc.root.c_str());
        if (c.message) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(message, c.message);
            EXPECT_TRUE(snapshot.rows.empty());
        } else {
            EXPECT_TRUE(ok) << message;
            ASSERT_EQ(snapshot.rows.size(), 1u);
            EXPECT_EQ(snapshot.rows[0].start_time, 1700000000);
        }
    }
}

// Each numbered entry here is unusable for a different reason and is passed over without an error
// of its own. The error arises only because no row is left at the end.
TEST(CollectProcesses, TreeWithoutProcesses) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.write("self/stat", statLine(1, "self", "0"));
    // A digit in front is not enough here: the whole name has to be a number. read_live_counts is
    // looser and counts such a name, as its own test shows.
    proc.write("1a/stat", statLine(1, "one-a", "0"));
    proc.mkdir("8");           // stat file vanished
    proc.write("9/stat", "");  // empty
    proc.write("10/stat", "10 no parens S 1 2 3\n");
    proc.write("12/stat", "12 (few) S 1 2 3\n");
    // With a directory in place of the file, opening it for reading succeeds but the read fails,
    // so this covers an error that appears only after the open.
    proc.mkdir("11/stat");  // cannot be read
    ProcessSnapshot snapshot;
    snapshot.rows = {row(99, "stale", "", 0, "")};
    std::string message;
    EXPECT_FALSE(collect_processes(snapshot, message, proc.root.c_str()));
    // The message says /proc whatever root was passed in, so it cannot be used to tell which tree
    // was read.
    EXPECT_EQ(message, "graytop: no processes found in /proc");
    EXPECT_TRUE(snapshot.rows.empty());
}

TEST(CollectProcesses, SkipsWhatIsNotAProcessAndSortsOldestFirst) {
    // The tick counts below are turned into seconds at 100 per second, for example 12345 into 123.
    // At another rate the expected start times would be wrong, so the test stops at once.
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
    useTimeZone("UTC");
    FakeProc proc;
    proc.write("stat", "cpu 1 2 3\nbtime 1700000000\nprocesses 9\nprocs_running 2\n");
    proc.process(42, "late", "12345");           // starts at 1700000123
    proc.process(300, "three hundred", "4200");  // 1700000042
    proc.process(1, "init", "0");                // 1700000000
    proc.process(7, "sev(en)", "4299");          // 1700000042: 42.99 s truncates
    proc.write("self/stat", statLine(5, "self", "0"));
    proc.write("1a/stat", statLine(6, "one-a", "0"));
    proc.mkdir("8");
    proc.write("9/stat", "");
    proc.write("10/stat", "10 no parens S 1 2 3\n");
    proc.mkdir("11/stat");
    // The name 0013 has the value 13, so 13/stat is read once for this entry and once for the
    // directory 13. That gives two equal rows of "thirteen" and none of "zero-padded".
    proc.write("0013/stat", statLine(13, "zero-padded", "0"));  // the path is built from the pid
    proc.write("13/stat", statLine(13, "thirteen", "100"));

    // The age depends on the moment of the call, so the clock is read on both sides of it. Each
    // age must lie between the two values, which holds even if the second changes during the call.
    time_t before = time(nullptr);
    std::string message = "untouched";
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message, proc.root.c_str())) << message;
    time_t after = time(nullptr);

    const std::vector<ProcessInfo>& table = snapshot.rows;
    // Pid 300 started at tick 4200 and pid 7 at tick 4299, yet 7 comes first. Both fall in second
    // 1700000042, ages count whole seconds, and the tie goes to the lower pid.
    const struct {
        int pid;
        const char* command;
        time_t start;
        const char* started;
    } expected[] = {
        {1, "init", 1700000000, "2023-11-14 22:13:20"},
        {13, "thirteen", 1700000001, "2023-11-14 22:13:21"},
        {13, "thirteen", 1700000001, "2023-11-14 22:13:21"},
        {7, "sev(en)", 1700000042, "2023-11-14 22:14:02"},
        {300, "three hundred", 1700000042, "2023-11-14 22:14:02"},
        {42, "late", 1700000123, "2023-11-14 22:15:23"},
    };
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].pid, expected[i].pid);
        EXPECT_STREQ(table[i].command, expected[i].command);
        EXPECT_EQ(table[i].start_time, expected[i].start);
        EXPECT_STREQ(table[i].started, expected[i].started);
        EXPECT_GE(table[i].age, before - expected[i].start);
        EXPECT_LE(table[i].age, after - expected[i].start);
    }
}

// Collects the same tree twice, without and with the last argument, to show that the filter
// removes the rows with the kernel-thread bit and touches no others.
TEST(CollectProcesses, HidingKernelThreadsLeavesOutOnlyThem) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    proc.write("2/stat", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 0 0\n");
    proc.write("3/stat", "3 (kworker/0:0) I 2 0 0 0 -1 69238880 0 0 0 0 0 0 0 0 20 0 1 0 5 0\n");
    proc.process(40, "user", "10");

    ProcessSnapshot snapshot;
    // Holds the snapshot by reference, so each call lists the rows of the latest collection.
    auto pids = [&snapshot] {
        std::vector<int> out;
        for (const ProcessInfo& info : snapshot.rows) out.push_back(info.pid);
        return out;
    };
    std::string message;
    ASSERT_TRUE(collect_processes(snapshot, message, proc.root.c_str())) << message;
    // All four processes start within the boot second, since even 10 ticks are a tenth of a
    // second, so this is ascending pid order.
    EXPECT_EQ(pids(), (std::vector<int>{1, 2, 3, 40}));
    ASSERT_TRUE(collect_processes(snapshot, message, proc.root.c_str(), true)) << message;
    EXPECT_EQ(pids(), (std::vector<int>{1, 40}));
    // The log's count is of the machine, not of the view.
    EXPECT_EQ(read_live_counts(proc.root.c_str())[0], "4");

    // Only kernel threads: nothing is left to show.
    FakeProc kernel;
    kernel.write("stat", "btime 1700000000\n");
    kernel.write("2/stat", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 0 0\n");
    // The snapshot still holds two rows from the collection before. They must be cleared when
    // filtering leaves nothing, and an empty view is reported as a failure just like a tree
    // without processes.
    EXPECT_FALSE(collect_processes(snapshot, message, kernel.root.c_str(), true));
    EXPECT_EQ(message, "graytop: no processes found in /proc");
    EXPECT_TRUE(snapshot.rows.empty());
}

TEST(CollectProcesses, SortKeepsEveryRecordWhole) {
    // Later pids started earlier, so the oldest-first order is 64, 63, ... 1
    // whatever order the directory lists them in.
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    char name[16];
    for (int pid = 1; pid <= 64; ++pid) {
        std::snprintf(name, sizeof name, "p%d", pid);
        // Pid 64 starts at tick 0 and pid 1 at tick 6300, one second between neighbours, so no two
        // ages are equal and the order does not rest on the pid rule.
        proc.process(pid, name, std::to_string((64 - pid) * 100));
    }
    std::string message;
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message, proc.root.c_str())) << message;
    const std::vector<ProcessInfo>& table = snapshot.rows;
    ASSERT_EQ(table.size(), 64u);
    for (size_t i = 0; i < table.size(); ++i) {
        int pid = 64 - static_cast<int>(i);
        EXPECT_EQ(table[i].pid, pid);
        std::snprintf(name, sizeof name, "p%d", pid);
        // Name, pid and start time are all derived from the same number, so a sort that moved only
        // part of a record would leave them disagreeing.
        EXPECT_STREQ(table[i].command, name);
        EXPECT_EQ(table[i].start_time, 1700000000 + 64 - pid);
    }
}

TEST(CollectProcesses, StartedFollowsTheTimeZoneAcrossTransitions) {
    // Start seconds 256 apart share a slot of the conversion cache; the
    // spring-forward hour lies between them.
    FakeProc proc;
    proc.write("stat", "btime 1711846544\n");
    proc.process(10, "a", "0");      // 1711846544
    proc.process(11, "b", "25500");  // 1711846799
    proc.process(12, "c", "25600");  // 1711846800
    proc.process(13, "d", "51200");  // 1711847056
    proc.process(14, "e", "0");      // 1711846544 again
    proc.process(15, "f", "25650");  // 1711846800

    // The pairs 10 and 14, and 12 and 15, share a start second and so stand in pid order: 25650
    // ticks are 256.5 seconds and truncate to the 256 of pid 12. The starts of 10, 12 and 13 lie
    // 256 seconds apart, so each would push the other out of a shared slot.
    const int order[] = {10, 14, 11, 12, 15, 13};
    // The second zone is written as a rule, so it needs no zone files on the machine. In it the
    // clock jumps from 01:59:59 to 03:00:00 at second 1711846800, just where pids 11 and 12 meet.
    const struct {
        const char* zone;
        const char* texts[6];
        // clang-format off
    } zones[] = {
        {"UTC",
         {"2024-03-31 00:55:44", "2024-03-31 00:55:44", "2024-03-31 00:59:59", "2024-03-31 01:00:00",
          "2024-03-31 01:00:00", "2024-03-31 01:04:16"}},
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         {"2024-03-31 01:55:44", "2024-03-31 01:55:44", "2024-03-31 01:59:59", "2024-03-31 03:00:00",
          "2024-03-31 03:00:00", "2024-03-31 03:04:16"}},
    };
    // clang-format on
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        // Both zones run in one process over the same start seconds. A text kept from the UTC
        // round would therefore show up as a wrong time in the second.
        useTimeZone(z.zone);
        std::string message;
        ProcessSnapshot snapshot;
        ASSERT_TRUE(collect_processes(snapshot, message, proc.root.c_str())) << message;
        const std::vector<ProcessInfo>& table = snapshot.rows;
        ASSERT_EQ(table.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(table[i].pid, order[i]);
            EXPECT_STREQ(table[i].started, z.texts[i]) << "pid " << table[i].pid;
        }
    }
}

TEST(CollectProcesses, UnlistableDirectory) {
    // A directory that can be entered but not listed: stat is readable,
    // opendir is refused. Root ignores modes, so the check runs as nobody.
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    chmod((proc.root + "/stat").c_str(), 0644);
    // Execute without read lets paths below the directory be opened but refuses to list it. The
    // boot time can thus still be read, and the failure is pinned to opendir.
    chmod(proc.root.c_str(), 0311);

    // The outcome travels back as text because the collection runs in a forked child, whose
    // variables the parent cannot see. Rows left behind are noted in the message, and success
    // becomes "ok", so either makes the comparison below fail.
    const auto unlistable = [&] {
        std::string message;
        ProcessSnapshot snapshot;
        bool ok = collect_processes(snapshot, message, proc.root.c_str());
        if (!snapshot.rows.empty()) message += " (table not empty)";
        if (ok) message = "ok";
        return message;
    };
    // As root the test switches to uid 65534 in the child, since root would be able to list the
    // directory anyway. An ordinary user only needs the fork.
    const ForkedAnswer answer =
        geteuid() == 0 ? runAsUser(65534, unlistable) : runForked(unlistable);
    const std::string& message = answer.text;
    // The mode is put back before the ASSERT, which would leave the test at once on failure and
    // keep the directory unlistable.
    chmod(proc.root.c_str(), 0700);
    ASSERT_EQ(answer.status, 0);
    EXPECT_EQ(message, "graytop: cannot open /proc");
}

TEST(CollectProcesses, GarbageTickCountStillListsTheProcess) {
    useTimeZone("UTC");
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    // The count saturates at UINT64_MAX, which at 100 ticks a second is about 1.8e17 seconds, or
    // several thousand million years. That year does not fit in the int of struct tm, so the
    // conversion fails. The row stays in the table with an empty STARTED.
    proc.process(2, "garbage", "99999999999999999999999");
    std::string message;
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message, proc.root.c_str())) << message;
    ASSERT_EQ(snapshot.rows.size(), 1u);
    EXPECT_STREQ(snapshot.rows[0].command, "garbage");
    // far past what a calendar year can hold
    EXPECT_STREQ(snapshot.rows[0].started, "");
}

// ---- The real /proc ------------------------------------------------------------

TEST(CollectProcesses, RealProcHoldsThisProcessAndRenamedChildren) {
    // Renamed children carry an escape sequence, a bell and a newline through the kernel's own
    // stat files. The newline case matters for parsing, since it splits the stat text in the
    // middle of the name.
    NamedChild escape("a\x1b[31mb\a");
    NamedChild newline("new\nline");
    ASSERT_GT(escape.pid, 0);
    ASSERT_GT(newline.pid, 0);

    std::string message;
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message)) << message;
    const std::vector<ProcessInfo>& table = snapshot.rows;
    EXPECT_GT(table.size(), 3u);
    // Compares each row with the one before it by the table's own rule. No exact order can be
    // given, because the other processes on the machine are unknown.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_FALSE(older_first(table[i], table[i - 1]));

    const ProcessInfo* self = findPid(table, getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_STREQ(self->command, "test_process_ta");  // the kernel keeps 15 bytes
    EXPECT_GE(self->age, 0);
    EXPECT_LT(self->age, 120);
    // The length of a full date and time such as "2023-11-14 22:13:20"; an empty or cut text would
    // fail.
    EXPECT_EQ(std::strlen(self->started), 19u);

    const ProcessInfo* esc = findPid(table, escape.pid);
    const ProcessInfo* nl = findPid(table, newline.pid);
    ASSERT_NE(esc, nullptr);
    ASSERT_NE(nl, nullptr);
    EXPECT_STREQ(esc->command, "a\x1b[31mb\a");
    EXPECT_STREQ(nl->command, "new\nline");

    std::string text = printed(table, INT_MAX);
    // This looks at the whole output, so it also covers names set by other processes running on
    // the machine.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\a'), std::string::npos);
    // Each renamed child has exactly one row, ending in its safe name.
    for (const auto& [pid, safeName] : {std::pair{esc->pid, std::string("  a?[31mb?\n")},
                                        std::pair{nl->pid, std::string("  new?line\n")}}) {
        // The searched text begins with the column separator and ends with the newline, so it
        // matches a complete command cell. The newline in the second name must have become a
        // question mark, or the row would be split in two.
        size_t at = text.find(safeName);
        ASSERT_NE(at, std::string::npos) << safeName;
        EXPECT_EQ(text.find(safeName, at + 1), std::string::npos);
        // Steps back to the newline before the match and one past it, which is the start of that
        // row. atoi then skips the padding and reads the pid, tying the safe name to the right
        // process.
        size_t lineStart = text.rfind('\n', at) + 1;
        EXPECT_EQ(std::atoi(text.c_str() + lineStart), pid);
    }
}

// ---- Live counts -----------------------------------------------------------------

TEST(ReadLiveCounts, FakeTree) {
    FakeProc proc;
    for (int pid = 1; pid <= 250; ++pid) proc.mkdir(std::to_string(pid));
    proc.mkdir("self");
    proc.mkdir("net");
    proc.write("1a", "");  // counted: only the first character is tested
    proc.write("stat", "cpu 1 2\nprocs_running 3\nprocs_blocked 1\n");
    // The 251 are the 250 numbered directories and "1a"; self, net and stat begin with letters and
    // do not count. The result is the process count followed by the running count, both as text.
    EXPECT_EQ(read_live_counts(proc.root.c_str()), (std::vector<std::string>{"251", "3"}));

    proc.write("stat", "procs_running -2\n");
    // The number after procs_running is passed on with its sign and is not held to zero or above.
    EXPECT_EQ(read_live_counts(proc.root.c_str()), (std::vector<std::string>{"251", "-2"}));

    proc.write("stat", "procs_blocked 1\n");
    EXPECT_EQ(read_live_counts(proc.root.c_str()), (std::vector<std::string>{"251", "0"}));

    const std::string missing = proc.root + "/missing";
    // A tree that cannot be opened gives two zeros rather than an error or an empty list, so a
    // caller can index both entries.
    EXPECT_EQ(read_live_counts(missing.c_str()), (std::vector<std::string>{"0", "0"}));
}

// The pids /proc lists now.
std::vector<int> listed_pids() {
    std::vector<int> pids;
    if (DIR* dir = opendir("/proc")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') pids.push_back(std::atoi(e->d_name));
        closedir(dir);
    }
    // The directory's order is not specified, and the set_intersection in the test below needs
    // sorted input.
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Processes and threads started since boot (the "processes" line of /proc/stat).
long forks_since_boot() {
    const std::string stat = readFile("/proc/stat");
    // The newline in the pattern ties it to the start of a line, and 11 is the length of the
    // pattern, so the number is read from right behind it. The result is -1 if the line is
    // missing, which the test refuses.
    const std::size_t at = stat.find("\nprocesses ");
    return at == std::string::npos ? -1 : std::atol(stat.c_str() + at + 11);
}

// The machine may start and end thousands of processes meanwhile, so the
// counts are held to what changed around them: a process listed before and
// after lived through every read and must be counted; one counted but not
// listed before was started in between.
TEST(ReadLiveCounts, RealProc) {
    // A second process that is sure to exist beside the test itself, which is why at least two
    // must be found in both listings.
    NamedChild extra("idle");
    // The order of these readings carries the proof. The fork counter is taken before the first
    // listing and again after the last one, so anything started in between is included in the
    // difference.
    const long forks_before = forks_since_boot();
    const std::vector<int> before = listed_pids();
    std::string message;
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message)) << message;
    std::vector<std::string> counts = read_live_counts();
    const std::vector<int> after = listed_pids();
    const long started = forks_since_boot() - forks_before;
    ASSERT_GE(forks_before, 0);
    ASSERT_EQ(counts.size(), 2u);
    for (const std::string& count : counts) {
        ASSERT_FALSE(count.empty());
        // Checked before atol is used below, because atol would quietly turn a text without digits
        // into 0.
        EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
    }
    std::vector<int> throughout;
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(),
                          std::back_inserter(throughout));
    const long lived = static_cast<long>(throughout.size());
    // Upper bound: those listed at first plus everything started since. The counter includes
    // threads, so the bound may be too generous but not too tight. With 200 listed and 5 started,
    // a count up to 205 is accepted.
    const long most = static_cast<long>(before.size()) + started;
    const long processes = std::atol(counts[0].c_str());
    const long listed = static_cast<long>(snapshot.rows.size());
    EXPECT_GE(lived, 2);
    EXPECT_GE(processes, lived);
    EXPECT_LE(processes, most);
    EXPECT_GE(listed, lived);
    EXPECT_LE(listed, most);
    EXPECT_GE(std::atol(counts[1].c_str()), 1);  // this thread is running
}
