// --prometheus FILE in-process: the exposition text, the counts by age, the
// file after the window's live snapshots of a fake proc tree (and none after
// anything else), a full file system, and the start's refusals as the real
// graytop prints them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/app_options.h"
#include "app/main_window.h"
#include "app/proc/snapshot.h"
#include "app/prometheus_file.h"
#include "toolkit/widgets/entry.h"
#include "support/app_window.h"
#include "support/child.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/prometheus_text.h"
#include "support/xserver.h"

namespace {

// Standard error into a pipe while the object lives.
struct StderrCapture {
    int saved = dup(2);
    int ends[2] = {-1, -1};
    StderrCapture() {
        std::fflush(stderr);
        if (pipe2(ends, O_NONBLOCK) == 0) dup2(ends[1], 2);
    }
    std::string text() {
        std::fflush(stderr);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, size_t(n));
        return out;
    }
    ~StderrCapture() {
        dup2(saved, 2);
        close(saved);
        close(ends[0]);
        close(ends[1]);
    }
};

PrometheusSnapshot smallSnapshot() {
    PrometheusSnapshot s;
    s.taken = 1700003600;
    s.boot_time = 1700000000;
    s.tick_rate = 100;
    s.processes = 253;
    s.matching = 37;
    s.older_than = {30, 12, 3, 1};
    s.rows = {{1, "systemd", "root", 52}, {812, "ss\"h\\d", "", 12345}};
    return s;
}

const std::string smallText =
    "# HELP graytop_snapshot_timestamp_seconds When graytop took the snapshot, in Unix seconds.\n"
    "# TYPE graytop_snapshot_timestamp_seconds gauge\n"
    "graytop_snapshot_timestamp_seconds 1700003600\n"
    "# HELP graytop_processes Processes the snapshot counted.\n"
    "# TYPE graytop_processes gauge\n"
    "graytop_processes 253\n"
    "# HELP graytop_processes_matching Processes passing --filter, --user and --older-than.\n"
    "# TYPE graytop_processes_matching gauge\n"
    "graytop_processes_matching 37\n"
    "# HELP graytop_processes_older_than Matching processes at least age_seconds old.\n"
    "# TYPE graytop_processes_older_than gauge\n"
    "graytop_processes_older_than{age_seconds=\"3600\"} 30\n"
    "graytop_processes_older_than{age_seconds=\"86400\"} 12\n"
    "graytop_processes_older_than{age_seconds=\"604800\"} 3\n"
    "graytop_processes_older_than{age_seconds=\"2592000\"} 1\n"
    "# HELP graytop_boot_time_seconds When the machine booted, in Unix seconds.\n"
    "# TYPE graytop_boot_time_seconds gauge\n"
    "graytop_boot_time_seconds 1700000000\n"
    "# HELP graytop_process_start_time_seconds When each process of the table started, in Unix "
    "seconds.\n"
    "# TYPE graytop_process_start_time_seconds gauge\n"
    "graytop_process_start_time_seconds{pid=\"1\",command=\"systemd\",user=\"root\"} "
    "1700000000.52\n"
    "graytop_process_start_time_seconds{pid=\"812\",command=\"ss\\\"h\\\\d\",user=\"\"} "
    "1700000123.45\n";

}  // namespace

// ---- The text ------------------------------------------------------------------

TEST(PrometheusText, LabelValuesAreEscapedAndNamesMadeSafeAndCut) {
    struct Case {
        std::string in;
        std::string escaped;
        std::string name;
    };
    const std::string a199(199, 'a');
    const std::string x300(300, 'x');
    const Case cases[] = {
        {"systemd", "systemd", "systemd"},
        {"a\\b", "a\\\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \\\"hi\\\""},
        {"\\\"", "\\\\\\\"", "\\\\\\\""},
        // a newline is escaped, but a name never holds one: it is a control
        {"two\nlines", "two\\nlines", "two?lines"},
        {"tab\there", "tab\there", "tab?here"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad\xff\xfe!", "bad\xff\xfe!",
         "bad?"
         "?!"},
        {"csi\xc2\x9b", "csi\xc2\x9b", "csi?"},
        {x300, x300, std::string(200, 'x') + "..."},
        {std::string(200, 'y'), std::string(200, 'y'), std::string(200, 'y')},
        // the cut never splits a character: 199 bytes, then the 2-byte é would end at 201
        {a199 + "\xc3\xa9" + "zz", a199 + "\xc3\xa9" + "zz", a199 + "..."},
        // escaping comes after the cut, so an escape is never cut in two
        {std::string(199, 'q') + "\"\"", std::string(199, 'q') + "\\\"\\\"",
         std::string(199, 'q') + "\\\"..."},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.size() > 40 ? c.in.substr(0, 40) + "..." : c.in);
        EXPECT_EQ(prometheus_escaped(c.in), c.escaped);
        EXPECT_EQ(prometheus_name_label(c.in), c.name);
        EXPECT_TRUE(isValidUtf8(prometheus_name_label(c.in)));
    }
}

TEST(PrometheusText, StartTimesAreExactDecimals) {
    struct Case {
        long boot;
        uint64_t ticks;
        long rate;
        const char* text;
    };
    const Case cases[] = {
        {1700000000, 0, 100, "1700000000"},         {1700000000, 100, 100, "1700000001"},
        {1700000000, 12345, 100, "1700000123.45"},  {1700000000, 12340, 100, "1700000123.4"},
        {1700000000, 1, 100, "1700000000.01"},      {1700000000, 1, 1000, "1700000000.001"},
        {1700000000, 1, 3, "1700000000.333333333"}, {0, 99, 100, "0.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(prometheus_seconds(c.boot, c.ticks, c.rate), c.text);
    }
}

TEST(PrometheusText, TheFileOfASnapshotByteForByte) {
    const std::string text = prometheus_text(smallSnapshot());
    EXPECT_EQ(text, smallText);
    PrometheusExposition read;
    std::string bad;
    ASSERT_TRUE(parsePrometheusText(text, read, bad)) << bad;
    EXPECT_EQ(samplesOf(read, "graytop_process_start_time_seconds")[1].labels.at("command"),
              "ss\"h\\d");

    // No rows: the family is still declared, so a rule over it finds nothing
    // rather than a file that lost a family.
    PrometheusSnapshot empty = smallSnapshot();
    empty.rows.clear();
    ASSERT_TRUE(parsePrometheusText(prometheus_text(empty), read, bad)) << bad;
    EXPECT_EQ(read.order.size(), 6u);
    EXPECT_TRUE(samplesOf(read, "graytop_process_start_time_seconds").empty());
}

// A locale whose decimal point is a comma: the numbers stay in the C form.
TEST(PrometheusText, NumbersIgnoreTheLocale) {
    const std::string dir = makeScratchDir("graytop-locale");
    const std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 2>/dev/null";
    setenv("LOCPATH", dir.c_str(), 1);
    if (std::system(command.c_str()) != 0 || !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string text = prometheus_text(smallSnapshot());
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(probe, "0,5") << "the locale is not in force";
    EXPECT_EQ(text, smallText);
}

// ---- Counting by age -------------------------------------------------------------

// The rows stand oldest first: each count is the rows before the first one
// younger than its age, the age itself counted.
TEST(PrometheusCounts, RowsAtLeastEachAgeOld) {
    ProcessSnapshot snapshot;
    std::vector<ProcessInfo>& table = snapshot.rows;
    table.clear();
    const long ages[] = {2592000, 2591999, 604800, 604799, 86400, 86399, 3600, 3599, 0};
    int pid = 1;
    for (long age : ages) {
        ProcessInfo row{};
        row.pid = pid++;
        row.age = age;
        table.push_back(row);
    }
    size_t counts[4] = {};
    count_rows_at_least(snapshot, prometheus_ages, counts);
    EXPECT_EQ(counts[0], 7u);  // an hour
    EXPECT_EQ(counts[1], 5u);  // a day
    EXPECT_EQ(counts[2], 3u);  // a week
    EXPECT_EQ(counts[3], 1u);  // 30 days
    table.clear();
    count_rows_at_least(snapshot, prometheus_ages, counts);
    EXPECT_EQ(counts[0], 0u);
}

namespace {

// The record the snapshots here fill, kept as the window keeps its own.
ProcessSnapshot& keptSnapshot() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

uint64_t bootTicksNow() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return uint64_t(t.tv_sec) * 100 + uint64_t(t.tv_nsec) / 10000000;
}

long machineBootTime() {
    const std::string stat = readFile("/proc/stat");
    const size_t at = stat.find("\nbtime ");
    return at == std::string::npos ? 0 : std::atol(stat.c_str() + at + 7);
}

// An incremental snapshot showing one row, as the window takes them.
bool incrementalSnapshot(const FakeProc& proc) {
    SnapshotRequest request;
    request.proc_root = proc.root.c_str();
    request.incremental = true;
    request.rows_shown = 1;
    std::string message;
    return take_snapshot(request, keptSnapshot(), message);
}

// Files opened below the given process folders while watching.
struct OpenWatch {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    void watch(const std::string& dir) { inotify_add_watch(fd, dir.c_str(), IN_OPEN); }
    int opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<inotify_event*>(p);
                count += (event->mask & IN_OPEN) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }
    ~OpenWatch() { close(fd); }
};

size_t unreadRows() {
    size_t n = 0;
    for (const ProcessInfo& row : keptSnapshot().rows) n += row.unread;
    return n;
}

}  // namespace

// Processes first listed by an incremental snapshot are left unread when
// they cannot stand among the rows. They all started after the last
// snapshot's bound: when that bound is younger than an age they are not
// read for it (nothing is opened), and when it is older they are read, so
// that the counts are those of a full read.
TEST(PrometheusCounts, UnreadProcessesAreReadOnlyWhenTheyCanBeThatOld) {
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
    {
        SCOPED_TRACE("the last snapshot a few seconds ago");
        FakeProc proc;
        proc.write("stat", "btime " + std::to_string(machineBootTime()) + "\n");
        const uint64_t now = bootTicksNow();
        proc.process(1, "init", "0");
        proc.process(10, "recent", std::to_string(now - 500));
        ASSERT_TRUE(incrementalSnapshot(proc));
        proc.process(20, "newer", std::to_string(now));
        ASSERT_TRUE(incrementalSnapshot(proc));
        ASSERT_EQ(unreadRows(), 1u) << "the new process is not left unread";
        OpenWatch watch;
        watch.watch(proc.root + "/20");
        size_t counts[4] = {};
        count_rows_at_least(keptSnapshot(), prometheus_ages, counts);
        EXPECT_EQ(watch.opens(), 0);
        // The machine's own age decides whether init is an hour old.
        const long init_age = long(keptSnapshot().rows[0].age);
        EXPECT_EQ(counts[0], init_age >= 3600 ? 1u : 0u);
        EXPECT_EQ(counts[3], init_age >= 2592000 ? 1u : 0u);
    }
    {
        SCOPED_TRACE("a machine up for ten days, the newcomers hours and seconds old");
        FakeProc proc;
        const long now = long(std::time(nullptr));
        const long boot = now - 10 * 86400;
        proc.write("stat", "btime " + std::to_string(boot) + "\n");
        const auto ticks_for_age = [&](long age) {
            return std::to_string((now - age - boot) * 100);
        };
        proc.process(1, "init", "0");
        proc.process(10, "daemon", ticks_for_age(2 * 86400));
        ASSERT_TRUE(incrementalSnapshot(proc));
        proc.process(20, "hours", ticks_for_age(3 * 3600));
        proc.process(21, "seconds", ticks_for_age(10));
        ASSERT_TRUE(incrementalSnapshot(proc));
        ASSERT_EQ(unreadRows(), 2u) << "the new processes are not left unread";
        OpenWatch watch;
        watch.watch(proc.root + "/20");
        watch.watch(proc.root + "/21");
        const char* rounds[] = {"first count", "the same snapshot counted again",
                                "the next snapshot"};
        for (const char* round : rounds) {
            SCOPED_TRACE(round);
            if (round == rounds[2]) {
                ASSERT_TRUE(incrementalSnapshot(proc));
                EXPECT_EQ(unreadRows(), 0u) << "what the count read was not kept";
            }
            size_t counts[4] = {};
            count_rows_at_least(keptSnapshot(), prometheus_ages, counts);
            EXPECT_EQ(counts[0], 3u);  // init, daemon, hours
            EXPECT_EQ(counts[1], 2u);
            EXPECT_EQ(counts[2], 1u);
            EXPECT_EQ(counts[3], 0u);
            if (round == rounds[0]) {
                EXPECT_EQ(unreadRows(), 2u) << "counting changed the table";
            }
        }
        EXPECT_EQ(watch.opens(), 2) << "each newcomer is read once";
    }
}

// ---- After the window's live snapshots --------------------------------------------

namespace {

class PrometheusSnapshots : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(showAppWindow(display));
        dir = makeScratchDir("graytop-prom");
    }
    void TearDown() override {
        close_prometheus_file(prometheus_file());
        prometheus_file() = PrometheusFile{};
        app_options() = AppOptions{};
        if (display != nullptr) XCloseDisplay(display);
    }
    void open(const std::string& path) {
        std::string reason;
        ASSERT_TRUE(open_prometheus_file(prometheus_file(), path, reason)) << reason;
    }
    // Takes a live snapshot of proc as the Refresh button does, its table kept off the test's
    // output.
    void snapshot(const FakeProc& proc) {
        std::fflush(stdout);
        const int saved = dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        take_live_snapshot(proc.root.c_str());
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
    }
    PrometheusExposition readBack(const std::string& path) {
        PrometheusExposition read;
        std::string bad;
        const std::string text = readFile(path);
        EXPECT_TRUE(isValidUtf8(text));
        EXPECT_TRUE(parsePrometheusText(text, read, bad)) << bad << "\n" << text;
        return read;
    }
    static std::string single(const PrometheusExposition& read, const std::string& family) {
        const std::vector<PrometheusSample>& samples = samplesOf(read, family);
        return samples.size() == 1 ? samples[0].value
                                   : "(" + std::to_string(samples.size()) + ")";
    }

    Display* display = nullptr;
    std::string dir;
};

}  // namespace

// The names the kernel would never give, from a fake tree: bytes that are
// not UTF-8 and a 300-byte command. The file stays valid UTF-8, every name
// cut at 200 bytes.
TEST_F(PrometheusSnapshots, NamesFromProcAreSafeAndCut) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    proc.process(2,
                 "bad\xff\xfe"
                 "name",
                 "100");
    proc.process(3, std::string(300, 'x'), "12345");
    proc.process(4, std::string(199, 'e') + "\xc3\xa9tail", "20000");
    const std::string path = dir + "/made/for/it/graytop.prom";
    open(path);
    ASSERT_EQ(folderNames(dir + "/made/for/it"), std::vector<std::string>{})
        << "the start's probe was left behind";
    const long before = long(std::time(nullptr));
    snapshot(proc);
    const long after = long(std::time(nullptr));

    const PrometheusExposition read = readBack(path);
    EXPECT_EQ(single(read, "graytop_processes"), "4");
    EXPECT_EQ(single(read, "graytop_processes_matching"), "4");
    EXPECT_EQ(single(read, "graytop_boot_time_seconds"), "1700000000");
    const long taken = std::atol(single(read, "graytop_snapshot_timestamp_seconds").c_str());
    EXPECT_GE(taken, before);
    EXPECT_LE(taken, after);
    const std::vector<PrometheusSample>& rows =
        samplesOf(read, "graytop_process_start_time_seconds");
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* pid;
        std::string command;
        const char* start;
    } expected[] = {
        {"1", "init", "1700000000"},
        {"2", "bad??name", "1700000001"},
        {"3", std::string(200, 'x') + "...", "1700000123.45"},
        {"4", std::string(199, 'e') + "...", "1700000200"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].pid);
        EXPECT_EQ(rows[i].labels.at("pid"), expected[i].pid);
        EXPECT_EQ(rows[i].labels.at("command"), expected[i].command);
        EXPECT_EQ(rows[i].labels.at("user"), "root");
        EXPECT_EQ(rows[i].value, expected[i].start);
        EXPECT_EQ(rows[i].labels.size(), 3u);
    }
    EXPECT_EQ(folderNames(dir + "/made/for/it"), std::vector<std::string>{"graytop.prom"});
}

// At most --top series; the counts are those of the filter's matches, and
// processes the filter leaves out are counted only in graytop_processes.
TEST_F(PrometheusSnapshots, FilterAndTopBoundWhatIsWritten) {
    FakeProc proc;
    const long now = long(std::time(nullptr));
    const long boot = now - 40 * 86400;
    proc.write("stat", "btime " + std::to_string(boot) + "\n");
    const auto ticks_for_age = [&](long age) { return std::to_string((now - age - boot) * 100); };
    proc.process(1, "systemd", "0");
    proc.process(800, "sshd", ticks_for_age(35 * 86400));
    proc.process(801, "sshd-session", ticks_for_age(8 * 86400));
    proc.process(802, "sshd-auth", ticks_for_age(2 * 3600));
    proc.process(900, "bash", ticks_for_age(9 * 86400));
    proc.process(901, "ssh-agent", ticks_for_age(60));
    const std::string path = dir + "/graytop.prom";
    open(path);
    struct Case {
        const char* filter;
        const char* top;
        const char* processes;
        const char* matching;
        std::vector<std::string> older;  // an hour, a day, a week, 30 days
        std::vector<std::string> pids;
    };
    const Case cases[] = {
        {"", "10", "6", "6", {"5", "4", "4", "2"}, {"1", "800", "900", "801", "802", "901"}},
        {"", "2", "6", "6", {"5", "4", "4", "2"}, {"1", "800"}},
        {"sshd", "10", "6", "3", {"3", "2", "2", "1"}, {"800", "801", "802"}},
        {"sshd", "1", "6", "3", {"3", "2", "2", "1"}, {"800"}},
        {"nothing-like-it", "10", "6", "0", {"0", "0", "0", "0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("filter '") + c.filter + "', top " + c.top);
        app_options().filter = c.filter;
        setText(*main_window().top_entry, c.top);
        snapshot(proc);
        const PrometheusExposition read = readBack(path);
        EXPECT_EQ(single(read, "graytop_processes"), c.processes);
        EXPECT_EQ(single(read, "graytop_processes_matching"), c.matching);
        const std::vector<PrometheusSample>& older =
            samplesOf(read, "graytop_processes_older_than");
        ASSERT_EQ(older.size(), 4u);
        const char* ages[] = {"3600", "86400", "604800", "2592000"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(older[i].labels.at("age_seconds"), ages[i]);
            EXPECT_EQ(older[i].value, c.older[i]) << ages[i];
        }
        std::vector<std::string> pids;
        for (const PrometheusSample& row : samplesOf(read, "graytop_process_start_time_seconds"))
            pids.push_back(row.labels.at("pid"));
        EXPECT_EQ(pids, c.pids);
    }
}

// Only a live snapshot writes: not the example data, not a snapshot that
// failed, not a filter typed into the window; and without --prometheus
// nothing is written anywhere.
TEST_F(PrometheusSnapshots, OnlyLiveSnapshotsWrite) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    proc.process(7, "sshd", "500");
    const std::string path = dir + "/graytop.prom";
    snapshot(proc);
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{}) << "written without --prometheus";

    open(path);
    snapshot(proc);
    const std::string written = readFile(path);
    ASSERT_NE(written.find("graytop_processes 2\n"), std::string::npos) << written;
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);

    load_example_data();
    set_filter_text("sshd");
    set_filter_text("");
    FakeProc broken;  // no stat: no boot time
    broken.process(1, "init", "0");
    StderrCapture err;
    snapshot(broken);
    EXPECT_EQ(err.text(), "graytop: cannot read boot time from /proc/stat\n");
    EXPECT_EQ(readFile(path), written);
    struct stat later {};
    ASSERT_EQ(stat(path.c_str(), &later), 0);
    EXPECT_EQ(later.st_ino, first.st_ino) << "the file was replaced";

    proc.process(9, "late", "900");
    snapshot(proc);
    EXPECT_NE(readFile(path).find("graytop_processes 3\n"), std::string::npos);
}

// A full file system: the old file stays whole, the warning comes once, no
// temporary file is left, and once there is room the next snapshot writes.
// Both ways of writing meet it: a new file (before there is a spare), and
// the spare, which has to grow for a longer file.
TEST_F(PrometheusSnapshots, FullDiskKeepsTheLastFileAndWarnsOnce) {
    const std::string fs = dir + "/small";
    ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
    if (mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{fs};
    const auto fill = [&] {
        const int filler = ::open((fs + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    };
    setText(*main_window().top_entry, "40");
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    const std::string path = fs + "/graytop.prom";
    for (const bool spare : {false, true}) {
        SCOPED_TRACE(spare ? "through the spare" : "a new file");
        close_prometheus_file(prometheus_file());
        unlink(path.c_str());
        open(path);
        snapshot(proc);
        if (spare) snapshot(proc);  // the second write keeps the first file as its spare
        ASSERT_EQ(folderNames(fs).size(), spare ? 2u : 1u);
        const std::string old = readFile(path);
        fill();
        // More names than a page holds, for the spare to need more room.
        for (int pid = 2; pid <= 30; ++pid)
            proc.process(pid, std::string(150, char('a' + pid % 26)), std::to_string(100 * pid));
        StderrCapture err;
        for (int i = 0; i < 3; ++i) snapshot(proc);
        const std::string warned = err.text();
        const std::string kept = readFile(path);
        unlink((fs + "/filler").c_str());
        snapshot(proc);
        const std::string recovered = readFile(path);
        close_prometheus_file(prometheus_file());
        const std::vector<std::string> names = folderNames(fs);

        EXPECT_EQ(warned, "warning: cannot write prometheus file " + path +
                              ": No space left on device; the last file stays until it can\n");
        EXPECT_EQ(kept, old);
        EXPECT_EQ(names, std::vector<std::string>{"graytop.prom"});
        EXPECT_NE(recovered.find("graytop_processes 30\n"), std::string::npos) << recovered;
        EXPECT_EQ(err.text(), "");
        for (int pid = 2; pid <= 30; ++pid) proc.end(pid);
    }
}

// A reader that opened the file goes on reading the file it opened, whole,
// however many snapshots come meanwhile: the spare is written only while
// nobody else has it open. Each write after the first exchanges the spare
// with the file, and the run's end removes the spare.
TEST_F(PrometheusSnapshots, AReaderKeepsTheFileItOpened) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    const std::string path = dir + "/graytop.prom";
    open(path);
    snapshot(proc);
    snapshot(proc);
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string opened = readFile(path);
    for (int pid = 2; pid <= 5; ++pid) {
        proc.process(pid, "later" + std::to_string(pid), std::to_string(100 * pid));
        snapshot(proc);
        EXPECT_NE(readFile(path).find("graytop_processes " + std::to_string(pid) + "\n"),
                  std::string::npos);
    }
    std::string read(opened.size() + 100, '\0');
    const ssize_t n = pread(reader, read.data(), read.size(), 0);
    close(reader);
    read.resize(size_t(std::max<ssize_t>(n, 0)));
    EXPECT_EQ(read, opened) << "the file a reader held was written again";
    EXPECT_EQ(folderNames(dir).size(), 2u) << "the file and its spare";
    // Nobody holds it now: the next writes take the spare again, two files in turn.
    std::set<ino_t> inodes;
    for (int i = 0; i < 4; ++i) {
        snapshot(proc);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        inodes.insert(st.st_ino);
    }
    EXPECT_EQ(inodes.size(), 2u);
    close_prometheus_file(prometheus_file());
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"graytop.prom"});
    EXPECT_NE(readFile(path).find("graytop_processes 5\n"), std::string::npos);
}

// ---- The start's refusals, as the real graytop gives them ---------------------------

namespace {

struct GraytopRun {
    int status = -1;
    std::string out;
    std::string err;
};

// graytop with the arguments and no display, as uid 65534 or as root.
GraytopRun runGraytop(const std::vector<std::string>& args, bool asNobody) {
    GraytopRun run;
    const std::string outDir = makeScratchDir("graytop-prom-out");
    const std::string outPath = outDir + "/out", errPath = outDir + "/err";
    std::vector<std::string> argv = graytopArgv(args);
    std::vector<std::string> env = baseEnvironment();
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    for (std::string& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        if (asNobody &&
            (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(125);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

}  // namespace

TEST(PrometheusStart, AFileThatCannotBeWrittenIsRefusedBeforeAnything) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become uid 65534";
    const std::string dir = makeScratchDir("graytop-prom");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/roots").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/a-folder").c_str(), 0755), 0);
    writeFile(dir + "/plain", "x");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
    ASSERT_EQ(symlink("plain-target.prom", (dir + "/theirs.prom").c_str()), 0);
    ASSERT_EQ(lchown((dir + "/theirs.prom").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink("plain-target.prom", (dir + "/mine.prom").c_str()), 0);
    struct Case {
        std::string path;
        bool asNobody;
        std::string reason;  // empty: accepted, so the run goes on to the display
    };
    const Case cases[] = {
        {dir + "/roots/graytop.prom", true, "Permission denied"},
        {dir + "/roots/new/graytop.prom", true, "Permission denied"},
        {dir + "/a-folder", false, "Is a directory"},
        {dir + "/plain/graytop.prom", false, "Not a directory"},
        {dir + "/fifo", false, "Invalid argument"},
        {dir + "/theirs.prom", false, "a symbolic link owned by another user"},
        {dir + "/mine.prom", false, ""},
        {dir + "/made/on/the/way.prom", false, ""},
        {dir + "/roots/\x1b[2J.prom", true, "Permission denied"},
        // the folder is made before the name is found too long: it goes again
        {dir + "/fresh/" + std::string(300, 'n') + ".prom", false, "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const GraytopRun run = runGraytop({"--prometheus", c.path}, c.asNobody);
        EXPECT_EQ(run.out, "");
        if (c.reason.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "graytop: cannot open display\n");
            continue;
        }
        std::string shown = c.path;
        if (size_t esc = shown.find('\x1b'); esc != std::string::npos) shown[esc] = '?';
        if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "error: cannot write prometheus file " + shown + ": " + c.reason + "\n");
    }
    EXPECT_FALSE(fileExists(dir + "/roots/new"));
    EXPECT_FALSE(fileExists(dir + "/fresh"));
    EXPECT_TRUE(fileExists(dir + "/made/on/the")) << "the folders are made";
    EXPECT_EQ(folderNames(dir + "/made/on/the"), std::vector<std::string>{});
    EXPECT_EQ(readFile(dir + "/plain"), "x");
}
