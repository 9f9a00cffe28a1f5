// --prometheus FILE from the real graytop on the binary's private X server,
// read by a strict reader while it is rewritten, then by the real engines:
// Debian's node_exporter serving it through its textfile collector, Debian's
// Prometheus scraping that and evaluating docs/graytop.rules.yml, and
// promtool checking and unit-testing the rules. Every engine listens on a
// free loopback port only and is stopped at the end of its test.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/prometheus_text.h"
#include "support/xserver.h"

namespace {

constexpr const char* node_exporter = "/usr/bin/prometheus-node-exporter";
constexpr const char* prometheus = "/usr/bin/prometheus";
constexpr const char* promtool = "/usr/bin/promtool";

const char* const families[] = {
    "graytop_snapshot_timestamp_seconds", "graytop_processes",
    "graytop_processes_matching",         "graytop_processes_older_than",
    "graytop_boot_time_seconds",          "graytop_process_start_time_seconds",
};

// ---- Loopback HTTP ------------------------------------------------------------

// A port on 127.0.0.1 that nothing listens on now.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string body;
};

// One GET to 127.0.0.1:port in HTTP/1.0, so the server closes after its answer.
HttpReply httpGet(int port, const std::string& target) {
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    const std::string request =
        "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    std::string text;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[16384];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            text.append(buffer, size_t(n));
    }
    close(fd);
    const size_t head_end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.", 0) != 0 || head_end == std::string::npos) return reply;
    reply.status = std::atoi(text.c_str() + 9);
    reply.body = text.substr(head_end + 4);
    return reply;
}

std::string urlEncoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// ---- Programs the test runs ------------------------------------------------------

// A child stopped when the object goes, whatever the test's outcome.
struct Running {
    Child child;
    bool started = false;
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        started = startChild(argv, env, child);
        return started;
    }
    bool alive() const { return started && !exited(); }
    // Ended, but not reaped: waitChild still collects it.
    bool exited() const {
        siginfo_t info{};
        return waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child.pid;
    }
    std::string err() const { return started ? readFile(child.errPath) : ""; }
    ChildResult stop() {
        if (!started) return {};
        started = false;
        kill(child.pid, SIGTERM);
        return waitChild(child, 10.0);
    }
    ~Running() { stop(); }
};

// graytop's window on the test display, closed as a window manager closes it.
class GraytopRun {
public:
    explicit GraytopRun(const std::vector<std::string>& args) {
        display = openTestDisplay();
        if (display == nullptr) return;
        const Window root = DefaultRootWindow(display);
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
        if (!graytop.start(graytopArgv(args), displayEnvironment({"TZ=UTC"}))) return;
        waitUntil([&] {
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && e.xmap.event == root) window = e.xmap.window;
            }
            return window != 0 || graytop.exited();
        });
    }
    ~GraytopRun() {
        graytop.stop();
        if (display != nullptr) XCloseDisplay(display);
    }
    bool shown() const { return window != 0; }
    // The close request, then the run's end (status 0 when it ends so).
    ChildResult close() {
        runChild({std::string(GRAYTOP_TEST_HELPER_DIR) + "/send_client_message",
                  std::to_string(window), "WM_DELETE_WINDOW"},
                 displayEnvironment(), 10.0);
        graytop.started = false;
        return waitChild(graytop.child, 20.0);
    }
    // The run's end, by itself.
    ChildResult wait() {
        graytop.started = false;
        return waitChild(graytop.child, 20.0);
    }
    // SIGTERM, then the run's end.
    ChildResult terminate() {
        kill(graytop.child.pid, SIGTERM);
        graytop.started = false;
        return waitChild(graytop.child, 20.0);
    }
    std::string err() const { return graytop.err(); }

private:
    Display* display = nullptr;
    Window window = 0;
    Running graytop;
};

// A child that sleeps under the given command name until it is killed.
pid_t sleeperNamed(const char* name) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_NAME, name);
        for (;;) pause();
    }
    return pid;
}

// Its start time in Unix seconds, from its stat and the boot time.
double startSeconds(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string procStat = readFile("/proc/stat");
    const size_t close = stat.rfind(')');
    const size_t btime = procStat.find("\nbtime ");
    if (close == std::string::npos || btime == std::string::npos) return -1;
    std::string rest = stat.substr(close + 2);
    for (int field = 3; field < 22; ++field) rest = rest.substr(rest.find(' ') + 1);
    return std::atof(procStat.c_str() + btime + 7) + std::atof(rest.c_str()) / 100.0;
}

}  // namespace

// A quote and a backslash in a real process's name (prctl): escaped in the
// file, given back whole by the reader.
TEST(PrometheusE2E, AQuoteAndABackslashInARealProcessName) {
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
    const char* name = "pq\"7\\z";
    const pid_t sleeper = sleeperNamed(name);
    ASSERT_GT(sleeper, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{sleeper};
    ASSERT_TRUE(waitUntil([&] {
        return readFile("/proc/" + std::to_string(sleeper) + "/comm") == std::string(name) + "\n";
    }));
    const std::string path = makeScratchDir("graytop-prom") + "/graytop.prom";
    GraytopRun run({"--filter", name, "--refresh", "0.2", "--prometheus", path});
    ASSERT_TRUE(run.shown()) << run.err();
    const std::string pidLabel = "pid=\"" + std::to_string(sleeper) + "\"";
    ASSERT_TRUE(waitUntil([&] { return readFile(path).find(pidLabel) != std::string::npos; }))
        << readFile(path) << run.err();

    const std::string text = readFile(path);
    EXPECT_NE(text.find(pidLabel + ",command=\"pq\\\"7\\\\z\",user=\"root\"} "),
              std::string::npos)
        << text;
    PrometheusExposition read;
    std::string bad;
    ASSERT_TRUE(parsePrometheusText(text, read, bad)) << bad;
    // graytop's own command line holds the filter too: its row may stand beside.
    const PrometheusSample* row = nullptr;
    for (const PrometheusSample& s : samplesOf(read, "graytop_process_start_time_seconds"))
        if (s.labels.at("pid") == std::to_string(sleeper)) row = &s;
    ASSERT_NE(row, nullptr) << text;
    EXPECT_EQ(row->labels.at("command"), name);
    EXPECT_EQ(row->labels.at("user"), "root");
    EXPECT_NEAR(row->number, startSeconds(sleeper), 0.001);
    EXPECT_EQ(run.close().status, 0);
}

// A reader opening the file hundreds of times while graytop rewrites it
// every tenth of a second always finds it there and whole; once graytop
// has ended no temporary file is left beside it.
TEST(PrometheusE2E, ReadersNeverSeeTheFileMissingOrInPart) {
    const std::string dir = makeScratchDir("graytop-prom");
    const std::string path = dir + "/graytop.prom";
    GraytopRun run({"--refresh", "0.05", "--top", "300", "--prometheus", path});
    ASSERT_TRUE(run.shown()) << run.err();
    ASSERT_TRUE(waitUntil([&] { return fileExists(path); })) << run.err();

    // A version is a file as one write left it: the file and its time.
    std::set<std::tuple<ino_t, time_t, long>> versions;
    int missing = 0, partial = 0;
    std::string firstBad;
    // At least 600 reads, and on a loaded machine on until the file has been
    // replaced a few times (at most about 20 s more).
    for (int i = 0; i < 600 || (versions.size() < 5 && i < 6600); ++i) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ++missing;
            continue;
        }
        struct stat st {};
        fstat(fd, &st);
        versions.insert({st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
        std::string text;
        char buffer[8192];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(fd);
        PrometheusExposition read;
        std::string bad;
        bool whole = parsePrometheusText(text, read, bad) && read.order.size() == 6;
        if (whole) {
            // The rows are the first min(300, matching) of the table.
            const double matching = samplesOf(read, "graytop_processes_matching")[0].number;
            whole = samplesOf(read, "graytop_process_start_time_seconds").size() ==
                    size_t(std::min(300.0, matching));
        }
        if (!whole) {
            ++partial;
            if (firstBad.empty()) firstBad = bad.empty() ? text.substr(0, 200) : bad;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(partial, 0) << firstBad;
    EXPECT_GE(versions.size(), 5u) << "the file was hardly rewritten while it was read";
    EXPECT_EQ(run.close().status, 0);
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"graytop.prom"});
}

// The spare beside the file goes with the run however it ends: a signal
// that ends it as before (a window run without a log still ends by SIGTERM
// itself), the shell's own clean stop (a log, a repeating --batch: the
// systemd unit's way), and a one-shot screenshot run, which ends itself.
TEST(PrometheusE2E, EveryEndOfTheRunTakesTheSpareAlong) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool window, stopped;  // stopped: SIGTERM ends it; else it ends itself
        int status, signal;
    } cases[] = {
        {"a window run, SIGTERM", {}, true, true, -1, SIGTERM},
        {"a window run with a log, SIGTERM", {"--logging", "LOG"}, true, true, 0, 0},
        {"a repeating --batch, SIGTERM", {"--batch"}, false, true, 0, 0},
        {"a one-shot screenshot run", {"--screenshot", "SHOT"}, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = makeScratchDir("graytop-prom");
        const std::string path = dir + "/graytop.prom";
        // A file from an earlier run: the first write already keeps it as its spare.
        writeFile(path, "# an earlier run's\n");
        const std::string elsewhere = makeScratchDir("graytop-prom-other");
        std::vector<std::string> args = {"--refresh", "0.05", "--prometheus", path};
        for (const std::string& a : c.args)
            args.push_back(a == "LOG"    ? elsewhere + "/log.csv"
                           : a == "SHOT" ? elsewhere + "/shot.png"
                                         : a);
        ChildResult ended;
        if (c.window) {
            GraytopRun run(args);
            ASSERT_TRUE(run.shown()) << run.err();
            if (c.stopped) {
                ASSERT_TRUE(waitUntil([&] { return folderNames(dir).size() == 2; }))
                    << "no spare beside the file: " << run.err();
                ended = run.terminate();
            } else {
                ended = run.wait();
                EXPECT_NE(readFile(path).find("graytop_processes "), std::string::npos);
            }
        } else {
            Child child;
            std::vector<std::string> env = baseEnvironment();
            ASSERT_TRUE(startChild(graytopArgv(args), env, child));
            ASSERT_TRUE(waitUntil([&] { return folderNames(dir).size() == 2; }))
                << "no spare beside the file";
            kill(child.pid, SIGTERM);
            ended = waitChild(child, 20.0);
        }
        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_EQ(ended.signal, c.signal);
        EXPECT_EQ(folderNames(dir), std::vector<std::string>{"graytop.prom"});
    }
}

// node_exporter serves the file through its textfile collector without a
// parse error, Prometheus scrapes that every second, stores graytop's series
// and evaluates the rules of docs/graytop.rules.yml and the README's query.
TEST(PrometheusEngines, NodeExporterServesTheFileAndPrometheusStoresIt) {
    for (const char* program : {node_exporter, prometheus})
        if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
    const std::string scratch = makeScratchDir("graytop-engines");
    const std::string textfiles = scratch + "/textfile";
    GraytopRun run({"--refresh", "0.5", "--hide-kernel-threads", "--prometheus",
                    textfiles + "/graytop.prom"});
    ASSERT_TRUE(run.shown()) << run.err();
    ASSERT_TRUE(waitUntil([&] { return fileExists(textfiles + "/graytop.prom"); })) << run.err();

    const int exporterPort = freeLoopbackPort();
    Running exporter;
    ASSERT_TRUE(exporter.start(
        {node_exporter, "--web.listen-address=127.0.0.1:" + std::to_string(exporterPort),
         "--collector.disable-defaults", "--collector.textfile",
         "--collector.textfile.directory=" + textfiles},
        baseEnvironment()));
    HttpReply metrics;
    ASSERT_TRUE(waitUntil(
        [&] {
            metrics = httpGet(exporterPort, "/metrics");
            return metrics.status == 200 || !exporter.alive();
        },
        20))
        << exporter.err();
    ASSERT_EQ(metrics.status, 200) << exporter.err();
    EXPECT_NE(metrics.body.find("\nnode_textfile_scrape_error 0\n"), std::string::npos)
        << metrics.body;
    for (const char* family : families)
        EXPECT_NE(metrics.body.find(std::string("\n# TYPE ") + family + " gauge\n"),
                  std::string::npos)
            << family;
    // node_exporter gives the labels in name order.
    bool initRow = false;
    std::istringstream lines(metrics.body);
    for (std::string line; std::getline(lines, line);)
        initRow |= line.rfind("graytop_process_start_time_seconds{command=\"", 0) == 0 &&
                   line.find("\",pid=\"1\",user=\"root\"} ") != std::string::npos;
    EXPECT_TRUE(initRow) << metrics.body;

    const int prometheusPort = freeLoopbackPort();
    const std::string config = scratch + "/prometheus.yml";
    writeFile(config,
              "global:\n"
              "  scrape_interval: 1s\n"
              "  evaluation_interval: 1s\n"
              "rule_files:\n"
              "  - " GRAYTOP_SOURCE_DIR
              "/docs/graytop.rules.yml\n"
              "scrape_configs:\n"
              "  - job_name: node\n"
              "    static_configs:\n"
              "      - targets: ['127.0.0.1:" +
                  std::to_string(exporterPort) + "']\n");
    Running server;
    ASSERT_TRUE(server.start(
        {prometheus, "--config.file=" + config, "--storage.tsdb.path=" + scratch + "/data",
         "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort)},
        baseEnvironment()));
    HttpReply query;
    const std::string series =
        "{\"metric\":{\"__name__\":\"graytop_processes\",\"instance\":"
        "\"127.0.0.1:" +
        std::to_string(exporterPort) + "\",\"job\":\"node\"},\"value\":[";
    ASSERT_TRUE(waitUntil(
        [&] {
            query = httpGet(prometheusPort, "/api/v1/query?query=graytop_processes");
            return query.body.find(series) != std::string::npos || !server.alive();
        },
        60))
        << query.body << server.err();
    // [time,"value"]: the value is the count graytop wrote.
    const size_t value = query.body.find(",\"", query.body.find(series) + series.size());
    ASSERT_NE(value, std::string::npos) << query.body;
    EXPECT_GT(std::atoi(query.body.c_str() + value + 2), 0) << query.body;

    // Both rules evaluated against the scraped series, neither in error.
    HttpReply rules;
    EXPECT_TRUE(waitUntil(
        [&] {
            rules = httpGet(prometheusPort, "/api/v1/rules");
            size_t ok = 0;
            for (size_t at = rules.body.find("\"health\":\"ok\""); at != std::string::npos;
                 at = rules.body.find("\"health\":\"ok\"", at + 1))
                ++ok;
            return ok == 2;
        },
        30))
        << rules.body;
    // The README's queries of processes older than a week on every host.
    const HttpReply week =
        httpGet(prometheusPort,
                "/api/v1/query?query=" +
                    urlEncoded("time() - graytop_process_start_time_seconds > 7 * 86400"));
    EXPECT_EQ(week.status, 200) << week.body;
    EXPECT_NE(week.body.find("\"status\":\"success\""), std::string::npos) << week.body;
    const HttpReply weekCount = httpGet(
        prometheusPort, "/api/v1/query?query=" +
                            urlEncoded("graytop_processes_older_than{age_seconds=\"604800\"}"));
    EXPECT_NE(weekCount.body.find("\"age_seconds\":\"604800\""), std::string::npos)
        << weekCount.body;

    EXPECT_EQ(server.stop().status, 0);
    exporter.stop();
    EXPECT_EQ(run.close().status, 0);
}

TEST(PrometheusEngines, PromtoolChecksAndTestsTheRules) {
    if (access(promtool, X_OK) != 0) GTEST_SKIP() << promtool << " is not installed";
    const ChildResult check =
        runChild({promtool, "check", "rules", GRAYTOP_SOURCE_DIR "/docs/graytop.rules.yml"},
                 baseEnvironment());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("SUCCESS: 2 rules found"), std::string::npos) << check.out;
    const ChildResult test =
        runChild({promtool, "test", "rules",
                  GRAYTOP_SOURCE_DIR "/tests/prometheus/graytop.rules.test.yml"},
                 baseEnvironment());
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("SUCCESS"), std::string::npos) << test.out;
}
