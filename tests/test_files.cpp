// Folders made for a path, the links a path is followed through, and files
// replaced only once they are whole, against real directories, links,
// devices and mounts.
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
#include "support/as_user.h"
#include "support/files.h"

namespace {

// The names in a directory, sorted, one per line.
std::string listing(const std::string& dir) {
    // The name goes to the shell in single quotes, so it must not hold one itself. The -A option
    // shows dot files, which is how a leftover temporary file would come to light, but leaves out
    // "." and "..", so an empty directory gives an empty string.
    const std::string command = "ls -A '" + dir + "'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        // A name longer than the buffer arrives in several pieces, which the appending joins
        // again.
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// A short write counts as failure, just like an error. The size is cast to the signed type, so
// that a result of -1 is compared as -1.
bool write_text(ReplacementFile& file, const std::string& text) {
    return write(file.fd, text.data(), text.size()) == ssize_t(text.size());
}

TEST(MakeParentDirs, CreatesEachMissingDirectoryOfThePath) {
    const std::string dir = makeScratchDir("graytop-files");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ParentDirs made = make_parent_dirs("logs/2026/run.csv");
    // The folders are listed from the outermost in, spelled as in the path given. The last part,
    // run.csv, is taken as the file's name and not made.
    EXPECT_EQ(made.created, (std::vector<std::string>{"logs", "logs/2026"}));
    EXPECT_EQ(made.failure, 0);
    EXPECT_TRUE(fileExists("logs/2026"));
    EXPECT_FALSE(fileExists("logs/2026/run.csv"));

    // logs is still there from the first call, so only the folder below it is made and reported,
    // this time with its absolute name.
    made = make_parent_dirs(dir + "/logs/deeper/x.png");
    EXPECT_EQ(made.created, (std::vector<std::string>{dir + "/logs/deeper"}));
    EXPECT_TRUE(fileExists(dir + "/logs/deeper"));

    // The first scratch folder already holds logs, so the check for an empty listing needs a new
    // one.
    const std::string fresh = makeScratchDir("graytop-files");
    ASSERT_EQ(chdir(fresh.c_str()), 0);
    // The parents here are ".", no folder named at all, and "/". Each exists already, so nothing
    // may be made and nothing may fail.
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
    // A regular file stands where the path needs a folder, so a mkdir below it gives ENOTDIR.
    writeFile(dir + "/FILE", "");
    ParentDirs made = make_parent_dirs(dir + "/FILE/a/b/x.csv");
    EXPECT_EQ(made.failure, ENOTDIR);
    EXPECT_TRUE(made.created.empty());

    // Read-only: a bind mount of a folder of the scratch directory.
    const std::string ro = dir + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    // This takes two calls because Linux ignores MS_RDONLY while a bind mount is being made; only
    // the remount applies it. Binding the folder onto itself keeps the effect within the scratch
    // directory.
    if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount(ro.c_str());
        GTEST_SKIP() << "no read-only bind mount here: " << std::strerror(errno);
    }
    made = make_parent_dirs(ro + "/sub/deeper/x.csv");
    // The result is already held in made, so the mount can go before the checks.
    umount(ro.c_str());
    EXPECT_EQ(made.failure, EROFS);
    EXPECT_TRUE(made.created.empty());
}

TEST(ReplacementFile, OldFileStaysUntilTheNewOneIsWhole) {
    const std::string dir = makeScratchDir("graytop-files");
    const std::string path = dir + "/shot.png";
    writeFile(path, "old picture");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    // The round that gives up comes first: it must leave "old picture" in place, which the second
    // round then expects to find while it writes. In the other order the second round would start
    // from "new picture".
    for (bool written : {false, true}) {
        SCOPED_TRACE(written);
        ReplacementFile file;
        ASSERT_EQ(open_replacement(path, file), ReplacementOpen::opened) << std::strerror(errno);
        EXPECT_EQ(file.target, path);
        // Searching backwards from position 0 can only match at the start, so this tests a prefix.
        // The temporary file has to be in the target's own folder because a rename works only
        // within one file system.
        EXPECT_EQ(file.temp_path.rfind(dir + "/.shot.png.", 0), 0u) << file.temp_path;
        ASSERT_TRUE(write_text(file, "new picture"));
        EXPECT_EQ(readFile(path), "old picture") << "not touched while the new one is written";
        const int fd = file.fd;
        // The second argument tells whether all the bytes were written. With false the new file is
        // dropped and the result is false; with true it takes the old one's place.
        EXPECT_EQ(finish_replacement(file, written), written);
        close(fd);
        EXPECT_EQ(readFile(path), written ? "new picture" : "old picture");
        EXPECT_EQ(listing(dir), "shot.png\n") << "no temporary file is left";
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old file's mode is kept";
}

TEST(ReplacementFile, LinkIsFollowedAndDevicesAreWrittenInPlace) {
    const std::string dir = makeScratchDir("graytop-files");
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    writeFile(dir + "/real/shot.png", "old");
    // A relative link is read from the folder that holds it, so link.png leads to real/shot.png
    // below the scratch directory.
    ASSERT_EQ(symlink("real/shot.png", (dir + "/link.png").c_str()), 0);
    ReplacementFile file;
    ASSERT_EQ(open_replacement(dir + "/link.png", file), ReplacementOpen::opened);
    EXPECT_EQ(file.target, dir + "/real/shot.png");
    ASSERT_TRUE(write_text(file, "new"));
    EXPECT_TRUE(finish_replacement(file, true));
    close(file.fd);
    EXPECT_EQ(readFile(dir + "/link.png"), "new");
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(listing(dir + "/real"), "shot.png\n");

    // The same ReplacementFile is used again here, so the empty temp_path also shows that nothing
    // of the earlier file remains in it.
    for (const char* device : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(device);
        ASSERT_EQ(open_replacement(device, file), ReplacementOpen::opened);
        EXPECT_EQ(file.temp_path, "");
        const bool written = write_text(file, "bytes");
        // Both devices open, but a write to /dev/full fails with ENOSPC, so the two runs cover
        // success and failure without a temporary file.
        EXPECT_EQ(written, std::string(device) == "/dev/null");
        EXPECT_EQ(finish_replacement(file, written), written);
        close(file.fd);
        // A rename onto the path would have left a regular file where the device was.
        ASSERT_EQ(stat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// ---- Links of other owners ----

constexpr unsigned nobody = 65534;

// A scratch folder (searchable by uid 65534) holding "victim" and the sticky
// world-writable folder "sticky", with links in it: "root" (of root) names
// "../victim", "nobody" (of uid 65534) names the victim's full path.
struct LinkFolder {
    std::string dir;
    std::string sticky;
    std::string victim;
};

// Setup is checked with EXPECT because ASSERT needs a function returning void. A failed step is
// recorded, and the folder is still returned.
LinkFolder make_link_folder() {
    LinkFolder f;
    f.dir = makeScratchDir("graytop-links");
    f.sticky = f.dir + "/sticky";
    f.victim = f.dir + "/victim";
    EXPECT_EQ(chmod(f.dir.c_str(), 0755), 0);
    EXPECT_TRUE(makeStickyFolder(f.sticky));
    writeFile(f.victim, "precious\n");
    EXPECT_EQ(symlink("../victim", (f.sticky + "/root").c_str()), 0);
    EXPECT_TRUE(makeLinkOwnedBy(f.victim, f.sticky + "/nobody", nobody));
    return f;
}

TEST(FollowOwnedLinks, EveryLinkOfTheChainBelongsToTheUserOrRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own links as uid 65534";
    const LinkFolder f = make_link_folder();
    const std::string& s = f.sticky;
    writeFile(s + "/plain", "");
    ASSERT_EQ(symlink("root", (s + "/chain").c_str()), 0);
    // Here the first link is root's and the second is not, so checking only the first owner would
    // let it through. The next link but one line down has the owners the other way round.
    ASSERT_EQ(symlink((s + "/nobody").c_str(), (s + "/root-to-nobody").c_str()), 0);
    ASSERT_TRUE(makeLinkOwnedBy(s + "/root", s + "/nobody-to-root", nobody));
    // new.png is never made. A link of root's to a missing name still counts as followed, and its
    // end is the name the file would get.
    ASSERT_EQ(symlink((f.dir + "/new.png").c_str(), (s + "/dangling").c_str()), 0);
    ASSERT_TRUE(makeLinkOwnedBy(f.dir + "/new.png", s + "/nobody-dangling", nobody));
    ASSERT_TRUE(makeLinkOwnedBy(f.dir, s + "/nobody-folder", nobody));
    ASSERT_EQ(symlink("loop-b", (s + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (s + "/loop-b").c_str()), 0);
    // /proc links of open files: one a name reaches, one only the kernel can follow.
    int pipe_ends[2];
    // The link in /proc for a pipe end reads like "pipe:[123]", which is no path. Such a link is
    // its own end, with proc_link set, while the one for the victim's descriptor reads as a real
    // path.
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int victim_fd = open(f.victim.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(victim_fd, 0);
    const std::string proc_fd = "/proc/self/fd/";
    const std::string pipe_link = proc_fd + std::to_string(pipe_ends[1]);
    struct Case {
        std::string path;
        LinkCheck check;
        std::string end;  // when followed
        bool proc_link;
    };
    // Ends are joined as text and not tidied: chain reads "root", which gives s/root; that reads
    // "../victim", which gives s/../victim.
    const Case cases[] = {
        {s + "/plain", LinkCheck::followed, s + "/plain", false},
        {s + "/absent", LinkCheck::followed, s + "/absent", false},
        {s + "/root", LinkCheck::followed, s + "/../victim", false},
        {s + "/chain", LinkCheck::followed, s + "/../victim", false},
        {s + "/dangling", LinkCheck::followed, f.dir + "/new.png", false},
        {s + "/nobody", LinkCheck::foreign_link, "", false},
        {s + "/root-to-nobody", LinkCheck::foreign_link, "", false},
        {s + "/nobody-to-root", LinkCheck::foreign_link, "", false},
        {s + "/nobody-dangling", LinkCheck::foreign_link, "", false},
        // A link among the folders is not the path's own.
        {s + "/nobody-folder/victim", LinkCheck::followed, s + "/nobody-folder/victim", false},
        {s + "/loop-a", LinkCheck::failed, "", false},
        {pipe_link, LinkCheck::followed, pipe_link, true},
        {proc_fd + std::to_string(victim_fd), LinkCheck::followed, f.victim, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LinkEnd end;
        // Cleared so that the ELOOP checked below must come from this call.
        errno = 0;
        EXPECT_EQ(follow_owned_links(c.path, end), c.check);
        if (c.check == LinkCheck::followed) {
            EXPECT_EQ(end.path, c.end);
            EXPECT_EQ(end.proc_link, c.proc_link);
        }
        if (c.check == LinkCheck::failed) {
            EXPECT_EQ(errno, ELOOP);
        }
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    close(victim_fd);

    // As uid 65534: its own links and root's are followed, another user's not.
    ASSERT_TRUE(makeLinkOwnedBy(f.victim, s + "/other", nobody - 1));
    // The checks run under the other uid and report only through the exit code. The link "other"
    // belongs to uid 65533, which is neither that user nor root.
    const int code = exitCodeAsUser(nobody, [&] {
        // Made inside the callback, so that the link belongs to uid 65534.
        if (symlink(f.victim.c_str(), (s + "/mine").c_str()) != 0) return 1;
        const std::pair<const char*, LinkCheck> runs[] = {{"/mine", LinkCheck::followed},
                                                          {"/root", LinkCheck::followed},
                                                          {"/other", LinkCheck::foreign_link}};
        int wrong = 0;
        for (int i = 0; i < 3; ++i) {
            LinkEnd end;
            // Each run has its own bit, 2, 4 or 8, so one code can name several failures: mine and
            // other both wrong give 2 + 8 = 10.
            if (follow_owned_links(s + runs[i].first, end) != runs[i].second) wrong |= 2 << i;
        }
        return wrong;
    });
    EXPECT_EQ(code, 0) << "bit 1: exit code 1; bits 2, 4, 8: mine, root, other";
}

// The screenshot's file: a link of another owner is refused before anything
// is made, a device behind an own link is still written in place.
TEST(ReplacementFile, LinkOfAnotherOwnerIsRefusedAndNothingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own links as uid 65534";
    const LinkFolder f = make_link_folder();
    const std::string& s = f.sticky;
    ASSERT_EQ(symlink((s + "/nobody").c_str(), (s + "/root-to-nobody").c_str()), 0);
    ASSERT_TRUE(makeLinkOwnedBy("/dev/null", s + "/nobody-null", nobody));
    ASSERT_EQ(symlink("/dev/null", (s + "/root-null").c_str()), 0);
    // Both listings are taken after the last link is made, so any later difference comes from
    // open_replacement.
    const std::string sticky_names = listing(s);
    const std::string dir_names = listing(f.dir);
    struct Case {
        const char* name;
        ReplacementOpen opened;
        std::string target;  // when opened
        bool in_place;
    };
    const Case cases[] = {
        {"nobody", ReplacementOpen::foreign_link, "", false},
        {"root-to-nobody", ReplacementOpen::foreign_link, "", false},
        {"nobody-null", ReplacementOpen::foreign_link, "", false},
        {"root-null", ReplacementOpen::opened, "/dev/null", true},
        {"root", ReplacementOpen::opened, s + "/../victim", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so a refused open is not judged by a descriptor from the
        // case before.
        ReplacementFile file;
        const ReplacementOpen opened = open_replacement(s + "/" + c.name, file);
        EXPECT_EQ(opened, c.opened);
        if (opened != ReplacementOpen::opened) {
            EXPECT_EQ(file.fd, -1);
            EXPECT_EQ(listing(s), sticky_names) << "no temporary file beside the link";
            EXPECT_EQ(listing(f.dir), dir_names) << "none beside the victim";
            continue;
        }
        EXPECT_EQ(file.target, c.target);
        // An empty temp_path marks a file written in place, as for the device; the victim goes
        // through a temporary file.
        EXPECT_EQ(file.temp_path.empty(), c.in_place);
        ASSERT_TRUE(write_text(file, "new\n"));
        EXPECT_TRUE(finish_replacement(file, true));
        close(file.fd);
    }
    EXPECT_EQ(readFile(f.victim), "new\n") << "root's link was followed";
    struct stat st {};
    // lstat looks at the link itself, where stat would report on the victim.
    ASSERT_EQ(lstat((s + "/nobody").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
