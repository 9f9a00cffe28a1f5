#include "shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

bool is_device(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode); }

// The mode a new file gets from open(path, ..., 0666).
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool open_replacement(const std::string& path, ReplacementFile& file) {
    file = ReplacementFile{};
    file.target = path;
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        errno = EINVAL;
        return false;
    }
    if (exists && is_device(st.st_mode)) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        // Checked again on what was opened: the path may have changed since.
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !is_device(opened.st_mode) ||
                        fcntl(fd, F_SETFL, 0) != 0)) {
            close(fd);
            errno = EINVAL;
            return false;
        }
        file.fd = fd;
        return fd >= 0;
    }
    // Renaming over a symbolic link would replace the link, not the file it names.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            file.target = real;
            std::free(real);
        }
    }
    const std::size_t slash = file.target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file.target.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? file.target : file.target.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // What open() over the path would have given: the old file's mode, or a new file's.
    if (fchmod(fd, exists && S_ISREG(st.st_mode) ? st.st_mode & 07777 : new_file_mode()) != 0) {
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

bool finish_replacement(ReplacementFile& file, bool written, bool flush) {
    if (file.temp_path.empty()) return written;
    // Flushed to disk first, so that a crash cannot leave an empty file renamed over the old one.
    const bool placed = written && (!flush || fsync(file.fd) == 0) &&
                        rename(file.temp_path.c_str(), file.target.c_str()) == 0;
    if (!placed) unlink(file.temp_path.c_str());
    file.temp_path.clear();
    return placed;
}
