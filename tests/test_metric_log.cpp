// The CSV metric log against real files in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
        const char* content;
        const char* quoted;  // the first line as the message shows it
    };
    const Case cases[] = {
        {"timestamp,app,event\n2026-12-07T10:11:00Z,other,sample\n", "timestamp,app,event"},
        {"timestamp,app,event,procs_running,process_count\r\n",
         "timestamp,app,event,procs_running,process_count"},
        {"\x1b]0;owned\x07title\x7f\tend\n", "?]0;owned?title??end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        const std::string path = makeScratchDir("graytop-log") + "/run.csv";
        writeFile(path, c.content);
        MetricLog log;
        std::string error;
        EXPECT_FALSE(open_log(log, path, "graytop", graytop_metrics, error));
        EXPECT_EQ(error, "logging file " + path + " exists with different header '" + c.quoted +
                             "', expected '" + graytop_header + "'; refusing to append/truncate");
        EXPECT_EQ(log.file, nullptr);
        EXPECT_TRUE(log.closed);
        EXPECT_EQ(readFile(path), c.content);
    }
}

TEST(MetricLogOpen, PathUnderARegularFileFailsWithSystemText) {
    const std::string dir = makeScratchDir("graytop-log");
    writeFile(dir + "/FILE", "plain\n");
    MetricLog log;
    std::string error;
    EXPECT_FALSE(open_log(log, dir + "/FILE/x.csv", "graytop", graytop_metrics, error));
    EXPECT_EQ(error, "cannot open logging file " + dir + "/FILE/x.csv: Not a directory");
    EXPECT_EQ(readFile(dir + "/FILE"), "plain\n");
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
    EXPECT_EQ(metric_log().file, nullptr);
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

TEST(MakeParentDirs, CreatesEachMissingDirectoryOfThePath) {
    const std::string dir = makeScratchDir("graytop-log");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    make_parent_dirs("logs/2026/run.csv");
    EXPECT_TRUE(fileExists("logs/2026"));
    EXPECT_FALSE(fileExists("logs/2026/run.csv"));

    make_parent_dirs(dir + "/abs/deeper/x.png");
    EXPECT_TRUE(fileExists(dir + "/abs/deeper"));

    const std::string fresh = makeScratchDir("graytop-log");
    ASSERT_EQ(chdir(fresh.c_str()), 0);
    make_parent_dirs("./run.csv");
    make_parent_dirs("run.csv");
    make_parent_dirs("/run.csv");
    EXPECT_EQ(std::system("test -z \"$(ls -A .)\""), 0) << "nothing is created";
}

}  // namespace
