// A process with known details for the tests: extra threads, touched memory
// and some CPU time of its own; it says "ready" and then waits to be ended.
//   process_probe THREADS MEGABYTES SPIN_MS [ARGS...]
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: process_probe THREADS MEGABYTES SPIN_MS [ARGS...]\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const size_t bytes = static_cast<size_t>(std::atol(argv[2])) << 20;
    const long spin_ms = std::atol(argv[3]);

    std::vector<char> memory(bytes);
    std::memset(memory.data(), 1, memory.size());

    // CPU time, not the clock's: a busy machine must not shorten it.
    volatile unsigned long sink = 0;
    for (timespec used{}; clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) == 0 &&
                          used.tv_sec * 1000L + used.tv_nsec / 1000000L < spin_ms;)
        sink = sink + 1;

    static std::atomic<int> started{0};
    for (int i = 0; i < threads; ++i)
        std::thread([] {
            started.fetch_add(1);
            pause();
        }).detach();
    while (started.load() < threads) usleep(1000);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
}
