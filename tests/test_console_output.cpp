// The console tables' way to standard output, against real pipes that are
// never read (or read late) and real files: the writer never waits, texts
// arrive whole or not at all, and the end of a run loses nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "shell/console_output.h"
#include "support/files.h"
#include "support/reap.h"

namespace {

// Text number k, size bytes of whole lines, each saying which text it belongs to.
std::string table(int k, std::size_t size) {
    const std::string line = "table " + std::to_string(k) + " row\n";
    std::string text;
    while (text.size() + line.size() <= size) text += line;
    return text;
}

// Everything the pipe holds now.
std::string read_available(int fd) {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, std::size_t(n));
    return got;
}

// Standard error into a pipe while the object lives.
struct StderrCapture {
    int saved = dup(2);
    int ends[2] = {-1, -1};
    StderrCapture() {
        if (pipe2(ends, O_NONBLOCK) == 0) dup2(ends[1], 2);
    }
    std::string text() { return read_available(ends[0]); }
    ~StderrCapture() {
        dup2(saved, 2);
        close(saved);
        close(ends[0]);
        close(ends[1]);
    }
};

// A pipe, or a pair of stream sockets: ends[0] reads, ends[1] writes.
struct Pipe {
    int ends[2] = {-1, -1};
    explicit Pipe(bool socket = false) {
        EXPECT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);  // the test's reads never wait
    }
    ~Pipe() {
        close(ends[0]);
        close(ends[1]);
    }
};

class ConsoleOutputTest : public testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // as graytop runs
        alarm(60);                      // a write that waits fails the test instead of hanging it
    }
    void TearDown() override {
        alarm(0);
        if (out.own_fd) close(out.fd);
    }
    ConsoleOutput out;
};

// The whole queue fills while nobody reads, without a wait; then texts are
// dropped whole with one warning, and a reader that catches up gets every
// text that was taken, whole and in order, and new ones again.
class StalledReader : public ConsoleOutputTest, public testing::WithParamInterface<bool> {};

TEST_P(StalledReader, NeverHoldsTheWriterAndLosesOnlyWholeTexts) {
    const bool socket = GetParam();
    Pipe pipe(socket);
    open_console_output(out, pipe.ends[1], "");
    EXPECT_EQ(out.writes, socket ? ConsoleWrites::socket : ConsoleWrites::nonblocking);
    EXPECT_EQ(out.limit, std::size_t(8 * 1024 * 1024));

    constexpr std::size_t size = 100000;
    std::string expected;
    int k = 0;
    StderrCapture err;
    for (; queue_console_text(out, table(k, size)); ++k) expected += table(k, size);
    EXPECT_LE(console_output_pending(out), out.limit);
    EXPECT_GT(console_output_pending(out), out.limit - size);
    EXPECT_EQ(console_output_waiting_fd(out), out.fd);
    const int first_dropped = k;
    for (++k; k < first_dropped + 5; ++k) EXPECT_FALSE(queue_console_text(out, table(k, size)));
    EXPECT_EQ(err.text(), "warning: standard output is not being read; tables are dropped\n");

    // The reader catches up.
    std::string got;
    const auto catch_up = [&] {
        while (console_output_pending(out) > 0) {
            got += read_available(pipe.ends[0]);
            drain_console_output(out);
        }
        got += read_available(pipe.ends[0]);
    };
    catch_up();
    EXPECT_EQ(console_output_waiting_fd(out), -1);
    for (int later = k; later < k + 3; ++later) {
        EXPECT_TRUE(queue_console_text(out, table(later, size)));
        expected += table(later, size);
        catch_up();
    }
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "only whole texts are missing, and only the dropped ones";
    EXPECT_EQ(err.text(), "") << "the warning is given once";
}

INSTANTIATE_TEST_SUITE_P(PipeAndSocket, StalledReader, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "socket" : "pipe";
                         });

// A reader that takes 3000 bytes between two texts of 10000 from a pipe that
// holds one page: the writer keeps its queue's buffer within the limit,
// compacting the written front away, drops whole texts while the queue is
// full, and the reader, once it catches up, has every text taken, whole and
// in order, many times the limit of them. What went wrong, or "".
std::string slow_reader_run(ConsoleOutput& out, int reader) {
    out.limit = 256 * 1024;
    std::string expected, got;
    int dropped = 0;
    char buffer[3000];
    StderrCapture err;
    for (int k = 0; k < 2000; ++k) {
        if (queue_console_text(out, table(k, 10000)))
            expected += table(k, 10000);
        else
            ++dropped;
        if (out.queued.capacity() > out.limit)
            return "the queue holds " + std::to_string(out.queued.capacity()) + " bytes";
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, std::size_t(n));
        drain_console_output(out);
    }
    while (console_output_pending(out) > 0) {
        got += read_available(reader);
        drain_console_output(out);
    }
    got += read_available(reader);
    if (dropped == 0) return "the reader kept up";
    if (err.text() != "warning: standard output is not being read; tables are dropped\n")
        return "not warned once";
    if (expected.size() < 4 * out.limit) return "the queue was not reused";
    return got == expected ? "" : "the reader got other bytes than the texts taken";
}

// A pipe of one page (4096 bytes, PIPE_BUF here), written blocking unless
// the writer makes it otherwise: a write of more than PIPE_BUF would wait.
struct OnePagePipe : Pipe {
    OnePagePipe() { EXPECT_EQ(fcntl(ends[1], F_SETPIPE_SZ, PIPE_BUF), PIPE_BUF); }
};

TEST_F(ConsoleOutputTest, ASlowReaderGetsWholeTextsAndTheQueueStaysWithinTheLimit) {
    OnePagePipe pipe;
    open_console_output(out, pipe.ends[1], "");
    ASSERT_EQ(out.writes, ConsoleWrites::nonblocking);
    EXPECT_EQ(slow_reader_run(out, pipe.ends[0]), "");
}

// Standard output that cannot be opened again (a pipe of root's, for the
// "nobody" user) is written at most PIPE_BUF bytes at a time, once poll says
// it takes them: the writer never waits, though the descriptor blocks. In a
// child, which a waiting write would hold until it is killed.
TEST_F(ConsoleOutputTest, AnOutputThatCannotBeReopenedIsWrittenByPollWithoutWaiting) {
    OnePagePipe pipe;
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        ConsoleOutput child_out;
        open_console_output(child_out, pipe.ends[1], "");
        const std::string problem = child_out.writes != ConsoleWrites::by_poll
                                        ? "opened again"
                                        : slow_reader_run(child_out, pipe.ends[0]);
        const ssize_t sent = write(report[1], problem.data(), problem.size());
        _exit(sent == ssize_t(problem.size()) ? 0 : 4);
    }
    close(report[1]);
    int status = 0;
    const bool ended = reapWithin(pid, 30, status);
    const std::string problem = read_available(report[0]);
    close(report[0]);
    ASSERT_TRUE(ended) << "the writer waited for the reader";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(problem, "");
}

// At the end of a run everything queued is written, however long the reader takes.
TEST_F(ConsoleOutputTest, FinishWaitsUntilTheLateReaderHasEverything) {
    Pipe pipe;
    open_console_output(out, pipe.ends[1], "");
    std::string expected;
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(queue_console_text(out, table(k, 20000)));
        expected += table(k, 20000);
    }
    ASSERT_GT(console_output_pending(out), 0u) << "more than the pipe holds";
    std::string got;
    std::thread reader([&] {
        usleep(300000);  // not reading yet
        fcntl(pipe.ends[0], F_SETFL, 0);
        char buffer[4096];
        for (ssize_t n; (n = read(pipe.ends[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, std::size_t(n));
    });
    finish_console_output(out);
    EXPECT_EQ(console_output_pending(out), 0u);
    close(out.fd);
    out.own_fd = false;
    close(pipe.ends[1]);
    pipe.ends[1] = -1;
    reader.join();
    EXPECT_TRUE(got == expected);
}

// A reader that has gone ends the writing for good, and nothing waits for it.
TEST_F(ConsoleOutputTest, ReaderThatHasGoneDropsEverything) {
    Pipe pipe;
    open_console_output(out, pipe.ends[1], "");
    close(pipe.ends[0]);
    pipe.ends[0] = -1;
    queue_console_text(out, table(0, 1000));
    EXPECT_TRUE(out.reader_gone);
    EXPECT_FALSE(queue_console_text(out, table(1, 1000)));
    EXPECT_EQ(console_output_waiting_fd(out), -1);
    finish_console_output(out);
}

// Standard output that is the screenshot's file gets no tables: they would
// land inside the picture.
TEST_F(ConsoleOutputTest, ScreenshotFileAsStandardOutputGetsNoTables) {
    const std::string dir = makeScratchDir("graytop-console");
    const std::string path = dir + "/shot.png";
    writeFile(path, "");
    writeFile(dir + "/other.png", "");
    ASSERT_EQ(symlink("shot.png", (dir + "/link.png").c_str()), 0);
    struct Case {
        std::string screenshot;
        bool printed;
    };
    const Case cases[] = {
        {"", true},    {dir + "/other.png", true}, {dir + "/missing.png", true},
        {path, false}, {dir + "/link.png", false}, {dir + "/./shot.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenshot);
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ConsoleOutput file_out;
        open_console_output(file_out, fd, c.screenshot);
        EXPECT_EQ(file_out.writes, ConsoleWrites::direct);
        queue_console_text(file_out, "    PID  STARTED\n");
        close(fd);
        EXPECT_EQ(readFile(path), c.printed ? "    PID  STARTED\n" : "");
    }
}

}  // namespace
