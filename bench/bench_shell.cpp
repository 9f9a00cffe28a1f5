// The shell's services: the PNG file of a default-size window, the two
// checksums, one capture attempt, and one metric sample row.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/proc/proc_read.h"
#include "bench_xserver.h"
#include "shell/metric_log.h"
#include "shell/png_writer.h"
#include "shell/screenshot.h"
#include "shell/x_errors.h"

namespace {

// The size gives 960 * 680 * 3 = 1,958,400 bytes of RGB, the amount the PNG and both checksum
// benchmarks work through per iteration.
constexpr int window_width = 960;
constexpr int window_height = 680;

// The bytes depend on the index alone, so each benchmark gets the same picture. The i / 4096 term
// keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 4096 is 1, since 4096
// * 31 is 0 modulo 256.
std::vector<std::uint8_t> test_picture() {
    std::vector<std::uint8_t> rgb(std::size_t(window_width) * window_height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 31 + i / 4096);
    return rgb;
}

// A file in this run's scratch directory, which goes when the run ends.
std::string scratch_path(const char* name) {
    // mkdtemp replaces the X's in place, so this must be a writable array, and static so that the
    // exit handler can still read it.
    static char dir[] = "/tmp/graytop-bench-XXXXXX";
    // Runs on the first call only; later calls share the directory. If it cannot be made, no
    // cleanup is registered and files go straight into /tmp.
    static const bool made = [] {
        if (mkdtemp(dir) == nullptr) return false;
        std::atexit([] {
            // With an error_code, a failed removal is not thrown out of the exit handler, which
            // would terminate the process.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return true;
    }();
    return std::string(made ? dir : "/tmp") + "/" + name;
}

void BM_WritePng960x680(benchmark::State& state) {
    const std::vector<std::uint8_t> rgb = test_picture();
    const std::string path = scratch_path("window.png");
    std::string error;
    for (auto _ : state) {
        if (!write_png(path, window_width, window_height, rgb, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Throughput counts the raw RGB input, not the size of the PNG.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rgb.size()));
}
BENCHMARK(BM_WritePng960x680)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    const std::vector<std::uint8_t> data = test_picture();
    // Using the result keeps the compiler from dropping the call.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_of(data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMicrosecond);

void BM_Adler32(benchmark::State& state) {
    const std::vector<std::uint8_t> data = test_picture();
    for (auto _ : state) benchmark::DoNotOptimize(adler32_of(data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_Adler32)->Unit(benchmark::kMicrosecond);

// One attempt of the capture (XGetImage and the conversion), without the
// 300 ms pause that precedes it in capture_window.
void BM_CaptureAttempt960x680(benchmark::State& state) {
    Display* display = benchDisplay();
    if (display == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    install_x_error_handler();
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, window_width,
                            window_height, 1, BlackPixel(display, 0), 0xF0F0F0);
    // Selected before mapping, or the first Expose could be missed and the wait below would block.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    XWindowEvent(display, window, ExposureMask, &event);
    std::vector<std::uint8_t> rgb;
    // Looked up once, so the loop times only the read.
    const WindowPixels pixels = default_window_pixels(display);
    for (auto _ : state) {
        if (read_window_rgb(display, window, pixels, window_width, window_height, rgb) !=
            WindowRead::painted) {
            state.SkipWithError("capture failed");
            break;
        }
    }
    XDestroyWindow(display, window);
    // Makes the server finish the destruction before another benchmark starts.
    XSync(display, False);
}
BENCHMARK(BM_CaptureAttempt960x680)->Unit(benchmark::kMillisecond);

// What the worker does per interval: read the live counts under the log
// mutex and append the row.
void BM_SampleRow(benchmark::State& state) {
    MetricLog log;
    std::string error;
    if (!open_log(log, scratch_path("run.csv"), "graytop", {"process_count", "procs_running"},
                  error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        // Taken anew for each row, so the locking is part of the measured time.
        std::lock_guard<std::mutex> lock(log_mutex());
        write_row(log, read_live_counts(), "sample");
    }
    write_shutdown_row(log);
}
BENCHMARK(BM_SampleRow)->Unit(benchmark::kMicrosecond);

}  // namespace
