#include "base/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

ParentDirs make_parent_dirs(const std::string& path) {
    ParentDirs dirs;
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return dirs;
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
        if (prefix != ".") {
            if (mkdir(prefix.c_str(), 0777) == 0) {
                dirs.created.push_back(prefix);
            } else if (errno != EEXIST) {
                // Every deeper mkdir would only say ENOENT and hide this reason.
                dirs.failure = errno;
                return dirs;
            }
        }
        prefix += '/';
    }
    return dirs;
}

void remove_created_dirs(const ParentDirs& dirs) {
    for (auto dir = dirs.created.rbegin(); dir != dirs.created.rend(); ++dir) rmdir(dir->c_str());
}

namespace {

constexpr int max_links = 40;  // the kernel's own limit for one lookup

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The name a link's text stands for; a relative text is read from the link's folder.
bool link_target(const std::string& link, std::string& target) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = readlink(link.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (std::size_t(n) == text.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.resize(std::size_t(n));
    target = !text.empty() && text[0] == '/' ? text : folder_of(link) + text;
    return true;
}

bool in_proc(const std::string& link) {
    struct statfs fs {};
    const std::string folder = folder_of(link);
    return statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
           fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

LinkCheck follow_owned_links(const std::string& path, LinkEnd& end) {
    end = LinkEnd{path, false};
    struct stat st {};
    bool there = lstat(path.c_str(), &st) == 0;
    int links = 0;
    for (; there && S_ISLNK(st.st_mode); ++links) {
        if (links == max_links) {
            errno = ELOOP;
            return LinkCheck::failed;
        }
        if (st.st_uid != 0 && st.st_uid != geteuid()) return LinkCheck::foreign_link;
        std::string next;
        if (!link_target(end.path, next)) return LinkCheck::failed;
        there = lstat(next.c_str(), &st) == 0;
        if (!there && in_proc(end.path)) {
            end.proc_link = true;
            return LinkCheck::followed;
        }
        end.path = std::move(next);
    }
    if (links == 0) {
        end.looked_at = true;
        end.there = there;
        end.status = st;
    }
    return LinkCheck::followed;
}

namespace {

bool is_device(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode); }

// The mode a new file gets from open(path, ..., 0666).
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Opened where it is, and checked again on what was opened: the path may
// have changed since it was looked at.
bool open_device(const LinkEnd& end, ReplacementFile& file) {
    const int nofollow = end.proc_link ? 0 : O_NOFOLLOW;
    const int fd = open(end.path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | nofollow);
    struct stat opened {};
    if (fd >= 0 &&
        (fstat(fd, &opened) != 0 || !is_device(opened.st_mode) || fcntl(fd, F_SETFL, 0) != 0)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    file.fd = fd;
    return fd >= 0;
}

// A temporary file beside file.target, with the mode open() over the path
// would have given: the old file's, or a new file's.
bool open_temp_beside(const struct stat* old, ReplacementFile& file) {
    const std::size_t slash = file.target.rfind('/');
    const std::string name =
        slash == std::string::npos ? file.target : file.target.substr(slash + 1);
    std::string temp = folder_of(file.target) + "." + name + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (fchmod(fd, old != nullptr ? old->st_mode & 07777 : new_file_mode()) != 0) {
        const int failure = errno;
        close(fd);
        unlink(temp.c_str());
        errno = failure;
        return false;
    }
    file.fd = fd;
    file.temp_path = temp;
    return true;
}

}  // namespace

ReplacementOpen open_replacement(const std::string& path, ReplacementFile& file) {
    file = ReplacementFile{};
    file.target = path;
    LinkEnd end;
    const LinkCheck links = follow_owned_links(path, end);
    if (links == LinkCheck::foreign_link) return ReplacementOpen::foreign_link;
    if (links == LinkCheck::failed) return ReplacementOpen::failed;
    struct stat st = end.status;
    // Through a /proc link only the kernel reaches the file.
    const bool exists = end.looked_at ? end.there : stat(end.path.c_str(), &st) == 0;
    if (exists && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return ReplacementOpen::fifo_or_socket;
    // Renaming over a symbolic link would replace the link, not the file it
    // names; renaming over the chain's end follows nothing put there since.
    if (exists && !end.proc_link) file.target = end.path;
    if (exists && is_device(st.st_mode))
        return open_device(end, file) ? ReplacementOpen::opened : ReplacementOpen::failed;
    const bool regular = exists && S_ISREG(st.st_mode);
    return open_temp_beside(regular ? &st : nullptr, file) ? ReplacementOpen::opened
                                                           : ReplacementOpen::failed;
}

bool finish_replacement(ReplacementFile& file, bool written, bool flush) {
    if (file.temp_path.empty()) return written;
    // Flushed to disk first, so that a crash cannot leave an empty file renamed over the old one.
    const bool placed = written && (!flush || fsync(file.fd) == 0) &&
                        rename(file.temp_path.c_str(), file.target.c_str()) == 0;
    if (!placed) {
        const int failure = errno;
        unlink(file.temp_path.c_str());
        errno = failure;
    }
    file.temp_path.clear();
    return placed;
}
