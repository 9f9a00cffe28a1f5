// The systemd unit a process runs in, or its container, from its cgroup
// file: what the UNIT column shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text of /proc/<pid>/cgroup as a unit: on the cgroup v2 line ("0::"),
// or without one on systemd's own v1 hierarchy ("name=systemd"), the path's
// last element that ends in ".service", ".scope" or ".slice". Where an
// element names a container ("docker-<id>.scope", "libpod-<id>.scope",
// "libpod-<id>", or "docker/<id>" below the cgroupfs driver, with an id of
// at least 12 hex digits) its short id instead: the first 12 hex digits, as
// the container tools print it. "-" when the path names neither.
std::string unit_from_cgroup(std::string_view cgroup_file_text);

// The same from the cgroup file of process pid below the proc root dir_fd;
// "-" when it cannot be read (the process has ended).
std::string read_unit_at(int dir_fd, int32_t pid);

// The same from proc_root/<pid>/cgroup.
std::string read_process_unit(const char* proc_root, int32_t pid);
