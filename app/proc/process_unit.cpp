#include "app/proc/process_unit.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/proc/proc_read.h"

namespace {

constexpr size_t short_id_digits = 12;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The hex id that text starts with, whole up to its end or a ".": empty
// when it is shorter than a short id or holds other bytes.
std::string_view leading_id(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && is_hex(text[length])) ++length;
    if (length < short_id_digits || (length < text.size() && text[length] != '.')) return {};
    return text.substr(0, length);
}

// The container id an element names ("docker-<id>.scope", "libpod-<id>[.scope]"),
// or after a "docker" element (the cgroupfs driver) the element itself.
std::string_view container_id(std::string_view element, bool after_docker) {
    if (after_docker) return leading_id(element);
    for (std::string_view prefix : {"docker-", "libpod-"})
        if (element.starts_with(prefix)) return leading_id(element.substr(prefix.size()));
    return {};
}

bool is_unit(std::string_view element) {
    for (std::string_view suffix : {".service", ".scope", ".slice"})
        if (element.size() > suffix.size() && element.ends_with(suffix)) return true;
    return false;
}

// The unit or the container's short id of one cgroup path.
std::string unit_of_path(std::string_view path) {
    std::string_view unit, container;
    std::string_view previous;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view element = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (element.empty()) continue;
        const std::string_view id = container_id(element, previous == "docker");
        if (!id.empty()) container = id;
        if (is_unit(element)) unit = element;
        previous = element;
    }
    if (!container.empty()) return std::string(container.substr(0, short_id_digits));
    return unit.empty() ? std::string("-") : std::string(unit);
}

// The path of the line whose hierarchy id and controllers start with prefix.
bool path_after(std::string_view text, std::string_view prefix, std::string_view& path) {
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!line.starts_with(prefix)) continue;
        path = line.substr(prefix.size());
        return true;
    }
    return false;
}

// "1:name=systemd:": the hierarchy number varies.
bool systemd_v1_path(std::string_view text, std::string_view& path) {
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view rest = line.substr(colon + 1);
        if (!rest.starts_with("name=systemd:")) continue;
        path = rest.substr(13);
        return true;
    }
    return false;
}

}  // namespace

std::string unit_from_cgroup(std::string_view cgroup_file_text) {
    std::string_view path;
    if (path_after(cgroup_file_text, "0::", path) || systemd_v1_path(cgroup_file_text, path))
        return unit_of_path(path);
    return "-";
}

std::string read_unit_at(int dir_fd, int32_t pid) {
    char path[32];
    pid_path(pid, "cgroup", path);
    const int fd = openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "-";
    // A v2 file is one short line; a v1 file a dozen of them.
    std::string text;
    char buffer[4096];
    ssize_t got;
    while (text.size() < 64 * 1024 && (got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return unit_from_cgroup(text);
}

std::string read_process_unit(const char* proc_root, int32_t pid) {
    const int dir_fd = open(proc_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return "-";
    std::string unit = read_unit_at(dir_fd, pid);
    close(dir_fd);
    return unit;
}
