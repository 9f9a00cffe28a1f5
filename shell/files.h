// Files the shell writes for the user: the folders a path needs, and a file
// that replaces an old one only once it is whole.
#pragma once

#include <string>
#include <vector>

// ---- Folders ----

struct ParentDirs {
    std::vector<std::string> created;  // outermost first
    int failure = 0;                   // errno of the mkdir that failed (not EEXIST); 0: none did
};

// Creates every missing directory of path's directory part, outermost
// first, and stops at the first mkdir that fails for another reason than
// the directory being there already.
ParentDirs make_parent_dirs(const std::string& path);

// ---- Replacing a file whole ----

// A file on its way to path. A regular file (or a path not there yet) is
// written to a temporary file in the same folder and renamed over path once
// whole, so a failed write leaves the old file as it was. A device (such as
// /dev/null or /dev/full) is written in place.
struct ReplacementFile {
    int fd = -1;
    std::string target;     // path, its symbolic links followed
    std::string temp_path;  // empty: written in place
};

// Opens the file without ever waiting in open(): a FIFO (which would wait
// for a reader) and a socket are refused. False with errno set.
bool open_replacement(const std::string& path, ReplacementFile& file);

// With written (every byte is in file.fd), the temporary file is flushed to
// disk and takes the target's place; without it, or when that fails, the
// temporary file is removed. The target itself is never removed, and fd is
// left for the caller to close. True when the file is in place. Without
// flush the rename is not preceded by fsync: readers still see the old file
// or the new one whole, but a crash may leave an empty one, which a file
// rewritten every few seconds can afford.
bool finish_replacement(ReplacementFile& file, bool written, bool flush = true);
