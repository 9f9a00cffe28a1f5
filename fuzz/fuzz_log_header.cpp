// The metric log's header check and its handling of a cut last row, on real
// files (in /dev/shm when it is there, so runs stay fast): an existing file
// is taken only when its first line is the header, byte for byte, and is
// then only appended to, its rows starting on a line of their own; a refused
// file is left exactly as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/check.h"
#include "shell/metric_log.h"
#include "base/terminal_text.h"

namespace {

const std::vector<std::string> metric_names = {"process_count", "procs_running"};
const std::string header = "timestamp,app,event,process_count,procs_running";

std::string scratch_path() {
    static std::string path = [] {
        char dir[] = "/dev/shm/graytop-fuzz-XXXXXX";
        char fallback[] = "/tmp/graytop-fuzz-XXXXXX";
        const char* made = mkdtemp(dir);
        if (made == nullptr) made = mkdtemp(fallback);
        FUZZ_CHECK(made != nullptr);
        static std::string folder = made;
        std::atexit([] {
            unlink((folder + "/run.csv").c_str());
            rmdir(folder.c_str());
        });
        return folder + "/run.csv";
    }();
    return path;
}

std::string read_file(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
}

// "YYYY-MM-DDTHH:MM:SSZ,graytop,<event>" and the cells, one whole row.
bool is_row(const std::string& text, std::size_t at, const std::string& rest) {
    if (text.size() < at + 20 + rest.size()) return false;
    return text[at + 4] == '-' && text[at + 10] == 'T' && text[at + 19] == 'Z' &&
           text.compare(at + 20, rest.size(), rest) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = scratch_path();
    const std::string before(reinterpret_cast<const char*>(data), size);
    write_file(path, before);

    // The first line as the check must see it: at most 4096 bytes, up to the
    // first newline, trailing CR and LF taken off.
    std::string line = before.substr(0, 4096);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const bool acceptable = before.empty() || line == header;

    MetricLog log;
    std::string error;
    const bool opened = open_log(log, path, "graytop", metric_names, error);
    FUZZ_CHECK(opened == acceptable);
    if (!opened) {
        FUZZ_CHECK(error == "logging file " + path + " exists with different header '" +
                                quoted_text(line) + "', expected '" + header +
                                "'; refusing to append/truncate");
        FUZZ_CHECK(read_file(path) == before);
        return 0;
    }
    write_row(log, {"1", "2"}, "sample");
    write_shutdown_row(log);
    const std::string after = read_file(path);
    std::string start = before.empty() ? header + "\n" : before;
    if (start.back() != '\n') start += '\n';
    FUZZ_CHECK(after.compare(0, start.size(), start) == 0);
    FUZZ_CHECK(is_row(after, start.size(), ",graytop,sample,1,2\n"));
    FUZZ_CHECK(is_row(after, start.size() + 40, ",graytop,shutdown,,\n"));
    FUZZ_CHECK(after.size() == start.size() + 80);
    return 0;
}
