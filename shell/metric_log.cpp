#include "shell/metric_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "shell/terminal_text.h"

MetricLog& metric_log() {
    static MetricLog* log = new MetricLog;
    return *log;
}

std::mutex& log_mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

void make_parent_dirs(const std::string& path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return;
    std::string prefix;
    prefix.reserve(last + 1);
    for (std::size_t i = 0; i <= last; ++i) {
        // The last '/' stands for the end of the directory part.
        if (path[i] != '/') {
            prefix += path[i];
            continue;
        }
        if (prefix.empty()) {
            prefix.push_back('/');  // absolute path: the root is not created
            continue;
        }
        if (prefix != ".") mkdir(prefix.c_str(), 0777);
        prefix += '/';
    }
}

std::string header_line(const MetricLog& log) {
    std::string header = "timestamp,app,event";
    for (const std::string& name : log.metric_names) header += "," + name;
    return header;
}

std::string format_timestamp(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) buffer[0] = '\0';
    return buffer;
}

namespace {

enum class Existing { no_header, header, other_header };

// Reads the first line of an existing file; last_is_newline tells whether a
// non-empty file ends in a newline, so the next row starts on a line of its own.
Existing check_header(const std::string& path, const std::string& expected,
                      std::string& first_line, bool& last_is_newline) {
    last_is_newline = true;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) return Existing::no_header;
    char line[4096];
    Existing result = Existing::no_header;
    if (std::fgets(line, sizeof line, in) != nullptr) {
        std::size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        if (expected == line) {
            result = Existing::header;
        } else {
            first_line = line;
            result = Existing::other_header;
        }
        if (std::fseek(in, -1, SEEK_END) == 0) last_is_newline = std::fgetc(in) == '\n';
    }
    std::fclose(in);
    return result;
}

void write_row_text(MetricLog& log, const std::vector<std::string>& values, const char* event) {
    std::fprintf(log.file, "%s,%s,%s", format_timestamp(std::time(nullptr)).c_str(),
                 log.app.c_str(), event);
    for (std::size_t i = 0; i < log.metric_names.size(); ++i)
        std::fprintf(log.file, ",%s", i < values.size() ? values[i].c_str() : "");
    std::fputc('\n', log.file);
    std::fflush(log.file);
}

}  // namespace

bool open_log(MetricLog& log, const std::string& path, const std::string& app,
              const std::vector<std::string>& metric_names, std::string& error) {
    log.app = app;
    log.metric_names = metric_names;
    make_parent_dirs(path);

    const std::string expected = header_line(log);
    std::string first_line;
    bool last_is_newline = true;
    const Existing existing = check_header(path, expected, first_line, last_is_newline);
    if (existing == Existing::other_header) {
        error = "logging file " + path + " exists with different header '" +
                printable_text(first_line) + "', expected '" + expected +
                "'; refusing to append/truncate";
        return false;
    }

    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        error = "cannot open logging file " + path + ": " + std::strerror(errno);
        return false;
    }
    log.file = file;
    log.closed = false;
    if (existing == Existing::no_header) {
        std::fprintf(file, "%s\n", expected.c_str());
        std::fflush(file);
    } else if (!last_is_newline) {
        // A previous run cut off mid-row: keep our rows off its last line.
        std::fputc('\n', file);
        std::fflush(file);
    }
    return true;
}

void write_row(MetricLog& log, const std::vector<std::string>& values, const char* event) {
    if (log.file == nullptr) return;
    write_row_text(log, values, event);
}

void write_shutdown_row(MetricLog& log) {
    if (log.file == nullptr || log.closed) return;
    write_row_text(log, {}, "shutdown");
    std::fclose(log.file);
    log.file = nullptr;
    log.closed = true;
}

void log_exit_handler() {
    std::lock_guard<std::mutex> lock(log_mutex());
    write_shutdown_row(metric_log());
}
