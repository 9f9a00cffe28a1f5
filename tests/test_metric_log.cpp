// The CSV metric log against real files in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/metric_log.h"
#include "support/files.h"

namespace {

const std::vector<std::string> graytop_metrics = {"process_count", "procs_running"};
const std::string graytop_header = "timestamp,app,event,process_count,procs_running";

// One run: open, one sample, the shutdown row.
bool run_once(const std::string& path, std::string& error) {
    MetricLog log;
    if (!open_log(log, path, "graytop", graytop_metrics, error)) return false;
    write_row(log, {"312", "2"}, "sample");
    write_shutdown_row(log);
    return true;
}

// Rows carry the wall-clock time; the tests compare the rest (maskTimes).
const char* const one_run = "T,graytop,sample,312,2\nT,graytop,shutdown,,\n";

struct StartState {
    const char* name;
    const char* path;    // relative to the scratch directory
    const char* before;  // existing content, or null for no file
    std::string after;   // content after one run, times masked
};

TEST(MetricLogOpen, StartStatesThatAreAccepted) {
    const std::string header = graytop_header + "\n";
    const StartState states[] = {
        {"no file", "run.csv", nullptr, header + one_run},
        {"missing directories", "logs/2026/run.csv", nullptr, header + one_run},
        {"empty file", "run.csv", "", header + one_run},
        {"header ended by CRLF", "run.csv", "timestamp,app,event,process_count,procs_running\r\n",
         graytop_header + "\r\n" + one_run},
        {"last row without newline", "run.csv",
         "timestamp,app,event,process_count,procs_running\n2026-12-07T10:11:00Z,graytop,sam",
         header + "T,graytop,sam\n" + one_run},
        {"header without newline", "run.csv", "timestamp,app,event,process_count,procs_running",
         header + one_run},
    };
    for (const StartState& state : states) {
        SCOPED_TRACE(state.name);
        const std::string path = makeScratchDir("graytop-log") + "/" + state.path;
        if (state.before != nullptr) writeFile(path, state.before);
        std::string error;
        ASSERT_TRUE(run_once(path, error)) << error;
        EXPECT_EQ(maskTimes(readFile(path)), state.after);
    }
}

TEST(MetricLogOpen, SecondRunAppendsBelowTheFirstWithOneHeader) {
    const std::string path = makeScratchDir("graytop-log") + "/run.csv";
    std::string error;
    ASSERT_TRUE(run_once(path, error)) << error;
    ASSERT_TRUE(run_once(path, error)) << error;
    EXPECT_EQ(maskTimes(readFile(path)), graytop_header + "\n" + one_run + one_run);
}

TEST(MetricLogOpen, ForeignHeaderIsRefusedAndFileLeftAlone) {
    struct Case {
        std::string content;
        std::string quoted;  // the first line as the message shows it
    };
    // clang-format off
    const Case cases[] = {
        {"timestamp,app,event\n2026-12-07T10:11:00Z,other,sample\n", "timestamp,app,event"},
        {"timestamp,app,event,procs_running,process_count\r\n",
         "timestamp,app,event,procs_running,process_count"},
        {"\x1b]0;owned\x07title\x7f\tend\n", "?]0;owned?title??end"},
        {"\xc2\x9d" "0;owned\xc2\x9c caf\xc3\xa9\n", "?0;owned? caf\xc3\xa9"},  // OSC, ST in UTF-8
        // Every byte of the line counts, a NUL and what follows it too.
        {graytop_header + std::string(1, '\0') + "more\n", graytop_header + "?more"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        const std::string path = makeScratchDir("graytop-log") + "/run.csv";
        writeFile(path, c.content);
        MetricLog log;
        std::string error;
        EXPECT_FALSE(open_log(log, path, "graytop", graytop_metrics, error));
        EXPECT_EQ(error, "logging file " + path + " exists with different header '" + c.quoted +
                             "', expected '" + graytop_header + "'; refusing to append/truncate");
        EXPECT_EQ(log.fd, -1);
        EXPECT_TRUE(log.closed);
        EXPECT_EQ(readFile(path), c.content);
    }
}

// No open may wait: a FIFO without a writer would stop the header check and
// one without a reader the append, both before the window is shown.
TEST(MetricLogOpen, FifosAndSocketsAreRefusedWithoutWaiting) {
    struct Case {
        const char* name;
        bool socket;
        bool reader;  // a FIFO that someone holds open for reading
    };
    const Case cases[] = {
        {"FIFO", false, false}, {"FIFO with a reader", false, true}, {"socket", true, false}};
    alarm(20);  // a wait that never ends fails the test instead of hanging it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeScratchDir("graytop-log") + "/run.csv";
        if (c.socket)
            ASSERT_TRUE(makeSocketFile(path));
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const int reader = c.reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        MetricLog log;
        std::string error;
        EXPECT_FALSE(open_log(log, path, "graytop", graytop_metrics, error));
        EXPECT_EQ(error, "log file '" + path + "' is a FIFO or a socket");
        EXPECT_EQ(log.fd, -1);
        if (reader >= 0) {
            char byte;
            EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
            close(reader);
        }
    }
    alarm(0);
}

// A link another user planted where the log goes, in a sticky world-writable
// folder as /tmp is, never takes the rows elsewhere: refused with the log's
// message and nothing written anywhere. Root's own links are followed.
TEST(MetricLogOpen, LinkOfAnotherOwnerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own links as uid 65534";
    const unsigned nobody = 65534;
    const std::string dir = makeScratchDir("graytop-log");
    const std::string sticky = dir + "/sticky";
    const std::string victim = dir + "/victim.csv";
    ASSERT_TRUE(makeStickyFolder(sticky));
    writeFile(victim, "");  // taken, it would get the header
    ASSERT_TRUE(makeLinkOwnedBy(victim, sticky + "/nobody.csv", nobody));
    ASSERT_EQ(symlink("nobody.csv", (sticky + "/root-to-nobody.csv").c_str()), 0);
    ASSERT_TRUE(makeLinkOwnedBy(dir + "/new.csv", sticky + "/nobody-new.csv", nobody));
    ASSERT_EQ(symlink("../victim.csv", (sticky + "/root.csv").c_str()), 0);
    for (const char* name : {"nobody.csv", "root-to-nobody.csv", "nobody-new.csv"}) {
        SCOPED_TRACE(name);
        const std::string path = sticky + "/" + name;
        MetricLog log;
        std::string error;
        EXPECT_FALSE(open_log(log, path, "graytop", graytop_metrics, error));
        EXPECT_EQ(error,
                  "cannot open logging file " + path + ": a symbolic link owned by another user");
        EXPECT_EQ(log.fd, -1);
        EXPECT_EQ(readFile(victim), "");
        EXPECT_FALSE(fileExists(dir + "/new.csv"));
    }
    std::string error;
    ASSERT_TRUE(run_once(sticky + "/root.csv", error)) << error;
    EXPECT_EQ(maskTimes(readFile(victim)), graytop_header + "\n" + one_run);
}

// Root reads any file, so the unreadable file is tried by a child that has
// given up root.
void open_unreadable_log(const std::string& dir, const std::string& path) {
    if (geteuid() == 0) {
        const uid_t nobody = 65534;
        if (chown(dir.c_str(), nobody, nobody) != 0 || chown(path.c_str(), nobody, nobody) != 0 ||
            setgid(nobody) != 0 || setuid(nobody) != 0)
            std::_Exit(3);
    }
    if (chmod(path.c_str(), 0200) != 0) std::_Exit(4);
    MetricLog log;
    std::string error;
    const bool opened = open_log(log, path, "graytop", graytop_metrics, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(opened ? 1 : 0);
}

TEST(MetricLogOpen, NonEmptyFileThatCannotBeReadIsRefusedAndLeftAlone) {
    const std::string dir = makeScratchDir("graytop-log");
    const std::string path = dir + "/run.csv";
    const std::string before = "timestamp,app,event\nsomebody else's rows\n";
    writeFile(path, before);
    EXPECT_EXIT(open_unreadable_log(dir, path), testing::ExitedWithCode(0),
                "^cannot read log file '/tmp/graytop-log-[A-Za-z0-9]+/run.csv' to check its "
                "header\n$");
    EXPECT_EQ(readFile(path), before);
}

// Standard error into a pipe while the object lives, to see the warnings.
struct StderrCapture {
    int saved = dup(2);
    int ends[2] = {-1, -1};
    StderrCapture() {
        if (pipe2(ends, O_NONBLOCK) == 0) dup2(ends[1], 2);
    }
    std::string text() {
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(n));
        return out;
    }
    ~StderrCapture() {
        dup2(saved, 2);
        close(saved);
        close(ends[0]);
        close(ends[1]);
    }
};

void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// A full file system, made by the file size limit: rows are never cut and
// never glued together, the loss is reported once, and rows come back once
// there is room again.
TEST(MetricLogRows, RowThatDoesNotFitIsTakenBackAndReportedOnce) {
    const std::string path = makeScratchDir("graytop-log") + "/run.csv";
    MetricLog log;
    std::string error;
    ASSERT_TRUE(open_log(log, path, "graytop", graytop_metrics, error)) << error;
    write_row(log, {"312", "2"}, "sample");
    const std::size_t before = readFile(path).size();
    StderrCapture err;
    limit_file_size(before + 60);  // room for one row and part of the next
    for (int i = 0; i < 4; ++i) write_row(log, {"312", "2"}, "sample");
    const std::string full = readFile(path);
    limit_file_size(RLIM_INFINITY);
    write_row(log, {"313", "1"}, "sample");
    write_shutdown_row(log);

    EXPECT_EQ(full.size(), before + 42) << "the cut rows were taken back";
    EXPECT_EQ(maskTimes(readFile(path)), graytop_header +
                                             "\nT,graytop,sample,312,2\nT,graytop,sample,312,2\n"
                                             "T,graytop,sample,313,1\nT,graytop,shutdown,,\n");
    EXPECT_EQ(err.text(), "warning: cannot write log " + path +
                              ": File too large; rows are lost until it can\n");
}

// A header that cannot be written is a refusal, and the refusal leaves no
// file and none of the directories made for it.
TEST(MetricLogOpen, RefusalRemovesWhatThisRunCreated) {
    const std::string dir = makeScratchDir("graytop-log");
    ASSERT_EQ(mkdir((dir + "/kept").c_str(), 0700), 0);
    const std::string long_name(300, 'x');
    struct Case {
        std::string path;
        rlim_t size_limit;
        std::string error;
    };
    // clang-format off
    const Case cases[] = {
        {dir + "/kept/a/b/run.csv", 10,
         "cannot write logging file " + dir + "/kept/a/b/run.csv: File too large"},
        {dir + "/kept/a/b/c/" + long_name, RLIM_INFINITY,
         // a message quotes at most 200 bytes of a path
         "cannot open logging file " + (dir + "/kept/a/b/c/" + long_name).substr(0, 200) +
             "...: File name too long"},
        {"/dev/full", RLIM_INFINITY, "cannot write logging file /dev/full: No space left on device"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        MetricLog log;
        std::string error;
        limit_file_size(c.size_limit);
        EXPECT_FALSE(open_log(log, c.path, "graytop", graytop_metrics, error));
        limit_file_size(RLIM_INFINITY);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(log.fd, -1);
        EXPECT_FALSE(fileExists(dir + "/kept/a"));
        EXPECT_TRUE(fileExists(dir + "/kept"));
    }
    // An existing empty file stays, and stays empty.
    writeFile(dir + "/kept/empty.csv", "");
    MetricLog log;
    std::string error;
    limit_file_size(10);
    EXPECT_FALSE(open_log(log, dir + "/kept/empty.csv", "graytop", graytop_metrics, error));
    limit_file_size(RLIM_INFINITY);
    EXPECT_TRUE(fileExists(dir + "/kept/empty.csv"));
    EXPECT_EQ(readFile(dir + "/kept/empty.csv"), "");
}

// A folder that cannot be made is the reason given, not the "No such file
// or directory" of the open that follows: as uid 65534 in a folder of root's,
// and on a read-only bind mount.
void open_log_as_nobody(const std::string& path) {
    if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
    MetricLog log;
    std::string error;
    const bool opened = open_log(log, path, "graytop", graytop_metrics, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(opened ? 1 : 0);
}

TEST(MetricLogOpen, FolderThatCannotBeMadeGivesItsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become uid 65534 and to mount";
    const std::string dir = makeScratchDir("graytop-log");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/nowrite").c_str(), 0755), 0);
    EXPECT_EXIT(open_log_as_nobody(dir + "/nowrite/sub/x.csv"), testing::ExitedWithCode(0),
                "^cannot open logging file /tmp/graytop-log-[A-Za-z0-9]+/nowrite/sub/x.csv: "
                "Permission denied\n$");

    const std::string ro = dir + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    ASSERT_EQ(mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0);
    const bool read_only =
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    MetricLog log;
    std::string error;
    const bool opened =
        read_only && open_log(log, ro + "/sub/x.csv", "graytop", graytop_metrics, error);
    umount(ro.c_str());
    ASSERT_TRUE(read_only);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, "cannot open logging file " + ro + "/sub/x.csv: Read-only file system");
}

TEST(MetricLogOpen, PathUnderARegularFileFailsWithSystemText) {
    const std::string dir = makeScratchDir("graytop-log");
    writeFile(dir + "/FILE", "plain\n");
    MetricLog log;
    std::string error;
    EXPECT_FALSE(open_log(log, dir + "/FILE/x.csv", "graytop", graytop_metrics, error));
    EXPECT_EQ(error, "cannot open logging file " + dir + "/FILE/x.csv: Not a directory");
    EXPECT_EQ(readFile(dir + "/FILE"), "plain\n");
    // The path is an outside text: its controls do not reach the terminal.
    EXPECT_FALSE(
        open_log(log, dir + "/FILE/\x1b]0;owned\a.csv", "graytop", graytop_metrics, error));
    EXPECT_EQ(error, "cannot open logging file " + dir + "/FILE/?]0;owned?.csv: Not a directory");
}

TEST(MetricLogRows, CellsFollowTheMetricNames) {
    struct Case {
        std::vector<std::string> values;
        const char* row;
    };
    const Case cases[] = {
        {{"312", "2"}, "T,graytop,sample,312,2\n"},
        {{"7"}, "T,graytop,sample,7,\n"},
        {{}, "T,graytop,sample,,\n"},
        {{"1", "2", "3"}, "T,graytop,sample,1,2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string path = makeScratchDir("graytop-log") + "/run.csv";
        MetricLog log;
        std::string error;
        ASSERT_TRUE(open_log(log, path, "graytop", graytop_metrics, error)) << error;
        write_row(log, c.values, "sample");
        EXPECT_EQ(maskTimes(readFile(path)), graytop_header + "\n" + c.row);
        write_shutdown_row(log);
    }
}

TEST(MetricLogRows, ShutdownRowOnceWithAsManyCommasAsTheHeader) {
    const std::string path = makeScratchDir("graytop-log") + "/run.csv";
    std::string error;
    ASSERT_TRUE(open_log(metric_log(), path, "graytop", graytop_metrics, error)) << error;
    log_exit_handler();
    log_exit_handler();
    write_row(metric_log(), {"1", "1"}, "sample");  // after shutdown: nothing
    EXPECT_EQ(metric_log().fd, -1);
    EXPECT_TRUE(metric_log().closed);

    const std::string text = readFile(path);
    const std::string header = text.substr(0, text.find('\n'));
    const std::string last = text.substr(header.size() + 1);
    EXPECT_EQ(maskTimes(last), "T,graytop,shutdown,,\n");
    EXPECT_EQ(std::count(last.begin(), last.end(), ','),
              std::count(header.begin(), header.end(), ','));
}

TEST(MetricLogRows, TimestampIsUtcWithLiteralTAndZ) {
    const struct {
        std::time_t when;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1796638260, "2026-12-07T10:11:00Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
    };
    setenv("TZ", "Asia/Kolkata", 1);  // a local zone must not leak into the log
    tzset();
    for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.when), c.text);
}

}  // namespace
