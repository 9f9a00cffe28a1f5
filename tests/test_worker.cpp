// The worker's schedule as a pure function, and the start-up step when no
// service is asked for.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <csignal>
#include <limits>

#include "shell/metric_log.h"
#include "shell/options.h"
#include "shell/worker.h"
#include "support/files.h"

namespace {

struct Round {
    const char* name;
    Schedule before;
    double elapsed;
    bool capture;
    bool sample;
    double wait;
    double next_sample;  // after the round
};

constexpr bool logging = true, screenshot = true;
const double inf = std::numeric_limits<double>::infinity();

TEST(WorkerSchedule, OneRoundDecides) {
    // clang-format off
    const Round rounds[] = {
        {"first sample at once", {logging, false, 5.0, 0.0}, 0.0, false, true, 5.0, 5.0},
        {"on the grid", {logging, false, 0.5, 0.5}, 0.501, false, true, 0.499, 1.0},
        {"not due yet", {logging, false, 5.0, 5.0}, 4.25, false, false, 0.75, 5.0},
        {"stall: one sample, grid restarts from now", {logging, false, 1.0, 1.0}, 3.5, false, true,
         1.0, 4.5},
        {"exactly one interval behind restarts too", {logging, false, 1.0, 1.0}, 2.0, false, true,
         1.0, 3.0},
        {"screenshot only waits for the settle delay", {false, screenshot, 5.0, 0.0}, 1.25, false,
         false, 0.75, 0.0},
        {"screenshot due", {false, screenshot, 5.0, 0.0}, 2.0, true, false, 0.0, 0.0},
        {"screenshot before a sample due at the same moment", {logging, screenshot, 0.5, 2.0}, 2.0,
         true, false, 0.0, 2.0},
        {"both: sample due after the settle delay waits for the screenshot",
         {logging, screenshot, 5.0, 0.0}, 0.0, false, true, 2.0, 5.0},
        {"both: the earlier sample decides", {logging, screenshot, 0.25, 0.75}, 0.75, false, true,
         0.25, 1.0},
        {"both: a sample due at 2.0 waits until 2.0", {logging, screenshot, 0.5, 1.5}, 1.5, false,
         true, 0.5, 2.0},
        {"infinite interval waits one day", {logging, false, inf, 0.0}, 0.0, false, true, 86400.0,
         inf},
        {"huge interval waits one day", {logging, false, 1e300, 1e300}, 86400.0, false, false,
         86400.0, 1e300},
        {"nothing scheduled", {false, false, 5.0, 0.0}, 10.0, false, false, 3600.0, 0.0},
    };
    // clang-format on
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        Schedule s = r.before;
        const ScheduleStep step = next_step(s, r.elapsed);
        EXPECT_EQ(step.capture, r.capture);
        EXPECT_EQ(step.sample, r.sample);
        if (!r.capture) {
            EXPECT_DOUBLE_EQ(step.wait_seconds, r.wait);
        }
        EXPECT_EQ(s.next_sample, r.next_sample);
    }
}

// Runs the schedule with a clock that jumps exactly by each wait (plus a
// fixed lateness), recording when samples and the capture happen.
std::vector<double> timeline(Schedule s, double lateness, double& capture_at, int rounds = 40) {
    std::vector<double> samples;
    capture_at = -1;
    double now = 0;
    for (int i = 0; i < rounds; ++i) {
        const ScheduleStep step = next_step(s, now);
        if (step.capture) {
            capture_at = now;
            break;
        }
        if (step.sample) samples.push_back(now);
        now += step.wait_seconds + lateness;
    }
    return samples;
}

TEST(WorkerSchedule, TimelinesOfAWholeRun) {
    double capture_at = 0;
    EXPECT_EQ(timeline({logging, screenshot, 0.5, 0.0}, 0, capture_at),
              (std::vector<double>{0.0, 0.5, 1.0, 1.5}));
    EXPECT_EQ(capture_at, 2.0);

    EXPECT_EQ(timeline({logging, screenshot, 5.0, 0.0}, 0, capture_at),
              (std::vector<double>{0.0}));
    EXPECT_EQ(capture_at, 2.0);

    EXPECT_TRUE(timeline({false, screenshot, 5.0, 0.0}, 0, capture_at).empty());
    EXPECT_EQ(capture_at, 2.0);

    // Waking late never makes a burst: samples stay at least an interval apart.
    const std::vector<double> late = timeline({logging, false, 1.0, 0.0}, 0.25, capture_at, 6);
    ASSERT_EQ(late.size(), 6u);
    for (std::size_t i = 1; i < late.size(); ++i) EXPECT_GE(late[i] - late[i - 1], 1.0);
    EXPECT_EQ(capture_at, -1);
}

TEST(WorkerSchedule, ElapsedTimeIsTruncatedToWholeMilliseconds) {
    struct Case {
        timespec t0, now;
        double seconds;
    };
    // clang-format off
    const Case cases[] = {
        {{5, 0}, {5, 0}, 0.0},
        {{5, 100}, {5, 1000099}, 0.0},                 // 999999 ns
        {{5, 0}, {7, 1999999}, 2.001},
        // a borrow from the seconds must not round the milliseconds up
        {{5, 900000000}, {6, 899500000}, 0.999},
        {{10, 999999999}, {12, 0}, 1.0},               // 1000000001 ns
        {{3, 500000000}, {5, 499999999}, 1.999},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.now.tv_sec) + "." + std::to_string(c.now.tv_nsec));
        EXPECT_DOUBLE_EQ(elapsed_seconds(c.t0, c.now), c.seconds);
    }
}

TEST(WorkerSchedule, NoWaitIsEverLongerThanADay) {
    for (double interval : {1e9, 1e300, inf, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(interval);
        Schedule s{logging, false, interval, 0.0};
        for (double g : {0.0, 1.0, 86400.0, 1e7}) {
            const ScheduleStep step = next_step(s, g);
            EXPECT_GT(step.wait_seconds, 0.0);
            EXPECT_LE(step.wait_seconds, 86400.0);
        }
    }
}

// The worker as graytop starts it, with the sampler of the test.
WorkerApp graytop_worker_app(MetricSampler sampler) {
    return {"graytop", {"process_count", "procs_running"}, sampler, "GRAYTOP_FRESH_FRAME"};
}

TEST(WorkerStart, NothingRequestedLeavesSignalsAndFilesAlone) {
    const std::string scratch = makeScratchDir("graytop-worker");
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    CommonOptions options;  // no log, no screenshot
    start_background_services(nullptr, 0, options, graytop_worker_app(nullptr));
    end_background_services();  // returns at once without services

    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(sig, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << sig;
    }
    DIR* dir = opendir(".");
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
    closedir(dir);
    EXPECT_EQ(entries, 0);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The header, then each row without its 20-byte timestamp.
std::vector<std::string> log_rows(const std::string& path) {
    std::istringstream text(read_all(path));
    std::vector<std::string> rows;
    for (std::string line; std::getline(text, line);)
        rows.push_back(rows.empty() ? line : line.substr(std::min<std::size_t>(20, line.size())));
    return rows;
}

std::vector<std::string> fixed_counts() { return {"7", "1"}; }


const std::vector<std::string> sample_then_shutdown = {
    "timestamp,app,event,process_count,procs_running", ",graytop,sample,7,1",
    ",graytop,shutdown,,"};

// A stop that is already pending when the worker starts.
void start_with_a_pending_stop(const std::string& log_path) {
    stop_requested = 1;
    CommonOptions options;
    options.log_path = log_path;
    options.interval_seconds = 3600;
    start_background_services(nullptr, 0, options, graytop_worker_app(fixed_counts));
    for (int i = 0; i < 600; ++i) usleep(100000);  // the worker ends the process
    std::_Exit(3);
}

TEST(WorkerStart, FirstSampleIsWrittenBeforeAPendingStopEndsTheRun) {
    const std::string path = makeScratchDir("graytop-worker") + "/run.csv";
    EXPECT_EXIT(start_with_a_pending_stop(path), testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(log_rows(path), sample_then_shutdown);
}

// Threads of this process.
int thread_count() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// The window closes at once, long before the settle. The worker must then
// never capture: at the settle it finds the services ended and its thread
// returns, which is what this waits for (a capture would end the process
// itself, and with no display to lock it could not even start).
void close_before_the_settle(const std::string& log_path, const std::string& shot_path) {
    const int threads = thread_count();
    CommonOptions options;
    options.log_path = log_path;
    options.screenshot_path = shot_path;
    options.interval_seconds = 3600;
    start_background_services(nullptr, 0, options, graytop_worker_app(fixed_counts));
    end_background_services();
    while (thread_count() == threads) usleep(1000);  // the worker has started
    for (int i = 0; i < 6000 && thread_count() > threads; ++i) usleep(10000);
    if (thread_count() > threads) std::_Exit(4);
    std::exit(0);  // as main returns: the exit handler writes the shutdown row
}

TEST(WorkerStart, CloseBeforeTheSettleTakesNoScreenshot) {
    const std::string dir = makeScratchDir("graytop-worker");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(close_before_the_settle(dir + "/run.csv", dir + "/shot.png"),
                testing::ExitedWithCode(0), "^$");
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 2.0) << "the worker lived until the settle";
    EXPECT_FALSE(fileExists(dir + "/shot.png"));
    EXPECT_EQ(log_rows(dir + "/run.csv"), sample_then_shutdown);
}

// Only one descriptor left: the log opens, the signal pipe cannot be made.
void stop_without_a_signal_pipe(const std::string& log_path) {
    int free_fd = 0;
    while (fcntl(free_fd, F_GETFD) != -1) ++free_fd;
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const rlimit files{rlim_t(free_fd) + 1, saved.rlim_max};
    setrlimit(RLIMIT_NOFILE, &files);
    CommonOptions options;
    options.log_path = log_path;
    options.interval_seconds = 1.0;
    start_background_services(nullptr, 0, options, graytop_worker_app(fixed_counts));
    setrlimit(RLIMIT_NOFILE, &saved);  // room again to read the log
    // Once the first row is there the worker waits for the next sample.
    for (int i = 0; i < 2000 && read_all(log_path).find(",sample,") == std::string::npos; ++i)
        usleep(10000);
    usleep(100000);
    kill(getpid(), SIGTERM);  // sets the flag; there is no pipe to wake the worker
    for (int i = 0; i < 600; ++i) usleep(100000);
    std::_Exit(3);
}

TEST(WorkerStart, WithoutASignalPipeAStopIsNoticedAtTheNextWakeUp) {
    const std::string path = makeScratchDir("graytop-worker") + "/run.csv";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(stop_without_a_signal_pipe(path), testing::ExitedWithCode(0), "^$");
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.9) << "the wait ran out its time-out: nothing woke it early";
    EXPECT_EQ(log_rows(path), sample_then_shutdown);
}

// Bytes of address space this process has mapped now.
unsigned long long mapped_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// A thread whose stack cannot be mapped: the start-up must say so and stop,
// not run on without its worker.
void start_without_room_for_a_thread(const std::string& log_path) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t(1) << 30);
    pthread_setattr_default_np(&attr);
    const rlim_t limit = mapped_bytes() + (rlim_t(256) << 20);
    const rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
    CommonOptions options;
    options.log_path = log_path;
    start_background_services(nullptr, 0, options, graytop_worker_app(nullptr));
    std::fprintf(stderr, "started\n");
    std::_Exit(0);
}

TEST(WorkerStart, ThreadThatCannotStartEndsTheRunWithStatusOne) {
    const std::string path = makeScratchDir("graytop-worker") + "/run.csv";
    EXPECT_EXIT(start_without_room_for_a_thread(path), testing::ExitedWithCode(1),
                "^error: cannot start worker thread\n$");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // exit(1) still runs the log's exit handler.
    EXPECT_EQ(text.str().substr(0, 48), "timestamp,app,event,process_count,procs_running\n");
    EXPECT_NE(text.str().find(",graytop,shutdown,,\n"), std::string::npos) << text.str();
}

}  // namespace
