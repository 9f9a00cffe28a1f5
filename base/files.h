// Files the shell writes for the user: the folders a path needs, the links
// a path may be written through, and a file that replaces an old one only
// once it is whole.
#pragma once

#include <sys/stat.h>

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

// Removes the folders make_parent_dirs created, innermost first; a folder
// that holds something by now stays.
void remove_created_dirs(const ParentDirs& dirs);

// ---- Symbolic links at the path ----

// Why a file is not written through a link of another owner.
inline constexpr const char* foreign_link_reason = "a symbolic link owned by another user";

enum class LinkCheck { followed, foreign_link, failed };

struct LinkEnd {
    // The last name of the chain: a file that is no link, a name with
    // nothing there yet, or (proc_link) a /proc link whose text names
    // nothing, such as /proc/self/fd/1 of a pipe or a deleted file, which
    // only the kernel can follow.
    std::string path;
    bool proc_link = false;
    // When path itself was no link: whether something was there and its
    // lstat, which then is its stat too.
    bool looked_at = false;
    bool there = false;
    struct stat status {};
};

// Follows path's last component while it is a symbolic link, each link only
// when it belongs to the user this process runs as or to root: the rule of
// the kernel's protected_symlinks in sticky world-writable folders, applied
// in every folder, so that a link another user planted never decides which
// file is written. Links among the folders of the path are not looked at.
// foreign_link at the first link of another owner; failed with errno set
// when a link cannot be read or there are more than 40. The caller opens
// end.path with O_NOFOLLOW (unless proc_link), so that a link put there
// since is not followed either.
LinkCheck follow_owned_links(const std::string& path, LinkEnd& end);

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

enum class ReplacementOpen { opened, fifo_or_socket, foreign_link, failed };

// Opens the file without ever waiting in open(): a FIFO (which would wait
// for a reader) and a socket are refused, and so is a path whose links
// follow_owned_links does not follow. failed with errno set.
ReplacementOpen open_replacement(const std::string& path, ReplacementFile& file);

// With written (every byte is in file.fd), the temporary file is flushed to
// disk and takes the target's place; without it, or when that fails, the
// temporary file is removed. The target itself is never removed, and fd is
// left for the caller to close. True when the file is in place; errno tells
// why not when written was true. Without flush the rename is not preceded by
// fsync: readers still see the old file or the new one whole, but a crash
// may leave an empty one, which a file rewritten every few seconds can afford.
bool finish_replacement(ReplacementFile& file, bool written, bool flush = true);
