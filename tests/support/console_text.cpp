/*
 * Collects what a program printed and checks or reads the process tables in it. The header from
 * expected_texts.h marks where a table starts, so the checks follow that text when it changes.
 */
#include "support/console_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "expected_texts.h"

std::string readUntilEnd(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
            // Reached at the end or on an error other than an interrupted read; what was read so
            // far is returned either way.
            return text;
        }
    }
}

int countWholeTables(const std::string& text, std::string& bad) {
    // PID right-aligned in 7, STARTED, AGE left-aligned in 14, the command.
    static const std::regex row(
        " *-?[0-9]+  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  .{14,}  .*");
    static const std::regex example("example: ok \\([0-9]+ mock processes\\)");
    // The lines compared below have lost their newline, so the header drops its own.
    const std::string header =
        std::string(tableHeader).substr(0, std::string(tableHeader).size() - 1);
    int tables = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            bad = text.substr(at);  // cut short
            return -1;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == header) {
            // A header alone counts as a table; rows are accepted only after the first one.
            ++tables;
        } else if (tables == 0 ||
                   !(std::regex_match(line, row) || std::regex_match(line, example))) {
            bad = line;
            return -1;
        }
    }
    return tables;
}

std::vector<int> lastTablePids(const std::string& text) {
    std::vector<int> pids;
    const size_t header = text.rfind(tableHeader);
    if (header == std::string::npos) return pids;
    std::istringstream lines(text.substr(header + std::string(tableHeader).size()));
    // atoi skips the padding and stops after the pid: "    456  2026-10-23" gives 456. A line that
    // does not start with a number adds a 0.
    for (std::string line; std::getline(lines, line);) pids.push_back(std::atoi(line.c_str()));
    return pids;
}
