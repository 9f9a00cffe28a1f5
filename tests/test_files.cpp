// Folders made for a path, and files replaced only once they are whole,
// against real directories, links, devices and mounts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "support/files.h"

namespace {

// The names in a directory, sorted, one per line.
std::string listing(const std::string& dir) {
    const std::string command = "ls -A '" + dir + "'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

bool write_text(ReplacementFile& file, const std::string& text) {
    return write(file.fd, text.data(), text.size()) == ssize_t(text.size());
}

TEST(MakeParentDirs, CreatesEachMissingDirectoryOfThePath) {
    const std::string dir = makeScratchDir("graytop-files");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ParentDirs made = make_parent_dirs("logs/2026/run.csv");
    EXPECT_EQ(made.created, (std::vector<std::string>{"logs", "logs/2026"}));
    EXPECT_EQ(made.failure, 0);
    EXPECT_TRUE(fileExists("logs/2026"));
    EXPECT_FALSE(fileExists("logs/2026/run.csv"));

    made = make_parent_dirs(dir + "/logs/deeper/x.png");
    EXPECT_EQ(made.created, (std::vector<std::string>{dir + "/logs/deeper"}));
    EXPECT_TRUE(fileExists(dir + "/logs/deeper"));

    const std::string fresh = makeScratchDir("graytop-files");
    ASSERT_EQ(chdir(fresh.c_str()), 0);
    for (const char* path : {"./run.csv", "run.csv", "/run.csv"}) {
        SCOPED_TRACE(path);
        made = make_parent_dirs(path);
        EXPECT_TRUE(made.created.empty());
        EXPECT_EQ(made.failure, 0);
    }
    EXPECT_EQ(listing("."), "") << "nothing is created";
}

// The reason is that of the first mkdir that failed, and nothing deeper is tried.
TEST(MakeParentDirs, FailureIsTheReasonOfTheMkdirThatFailed) {
    const std::string dir = makeScratchDir("graytop-files");
    writeFile(dir + "/FILE", "");
    ParentDirs made = make_parent_dirs(dir + "/FILE/a/b/x.csv");
    EXPECT_EQ(made.failure, ENOTDIR);
    EXPECT_TRUE(made.created.empty());

    // Read-only: a bind mount of a folder of the scratch directory.
    const std::string ro = dir + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount(ro.c_str());
        GTEST_SKIP() << "no read-only bind mount here: " << std::strerror(errno);
    }
    made = make_parent_dirs(ro + "/sub/deeper/x.csv");
    umount(ro.c_str());
    EXPECT_EQ(made.failure, EROFS);
    EXPECT_TRUE(made.created.empty());
}

TEST(ReplacementFile, OldFileStaysUntilTheNewOneIsWhole) {
    const std::string dir = makeScratchDir("graytop-files");
    const std::string path = dir + "/shot.png";
    writeFile(path, "old picture");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    for (bool written : {false, true}) {
        SCOPED_TRACE(written);
        ReplacementFile file;
        ASSERT_TRUE(open_replacement(path, file)) << std::strerror(errno);
        EXPECT_EQ(file.target, path);
        EXPECT_EQ(file.temp_path.rfind(dir + "/.shot.png.", 0), 0u) << file.temp_path;
        ASSERT_TRUE(write_text(file, "new picture"));
        EXPECT_EQ(readFile(path), "old picture") << "not touched while the new one is written";
        const int fd = file.fd;
        EXPECT_EQ(finish_replacement(file, written), written);
        close(fd);
        EXPECT_EQ(readFile(path), written ? "new picture" : "old picture");
        EXPECT_EQ(listing(dir), "shot.png\n") << "no temporary file is left";
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old file's mode is kept";
}

TEST(ReplacementFile, LinkIsFollowedAndDevicesAreWrittenInPlace) {
    const std::string dir = makeScratchDir("graytop-files");
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    writeFile(dir + "/real/shot.png", "old");
    ASSERT_EQ(symlink("real/shot.png", (dir + "/link.png").c_str()), 0);
    ReplacementFile file;
    ASSERT_TRUE(open_replacement(dir + "/link.png", file));
    EXPECT_EQ(file.target, dir + "/real/shot.png");
    ASSERT_TRUE(write_text(file, "new"));
    EXPECT_TRUE(finish_replacement(file, true));
    close(file.fd);
    EXPECT_EQ(readFile(dir + "/link.png"), "new");
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(listing(dir + "/real"), "shot.png\n");

    for (const char* device : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(open_replacement(device, file));
        EXPECT_EQ(file.temp_path, "");
        const bool written = write_text(file, "bytes");
        EXPECT_EQ(written, std::string(device) == "/dev/null");
        EXPECT_EQ(finish_replacement(file, written), written);
        close(file.fd);
        ASSERT_EQ(stat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

}  // namespace
