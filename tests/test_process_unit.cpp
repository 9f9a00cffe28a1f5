/*
 * Checks how a process's cgroup text becomes a short unit name. One test feeds literal texts
 * straight to the parser and compares the result with a table. The other writes cgroup files into
 * a fake proc tree and goes through the reader, so finding the file, reading it whole and failing
 * to open it are covered too. In both, "-" stands for no unit found.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/proc/process_unit.h"
#include "support/fake_proc.h"

namespace {

// Both pointers are borrowed, so the strings behind them must outlive the table.
struct UnitCase {
    const char* cgroup;
    const char* unit;
};

// 64 hex digits; the container rows expect only the first 12, 3f2a9c4be01d.
const std::string kId = "3f2a9c4be01d7788aa55bb66cc77dd88ee99ff0011223344556677889900aabb";

TEST(ProcessUnit, TheLastUnitOrTheContainerOfTheCgroupPath) {
    // Named locals rather than temporaries, because the table keeps their c_str() pointers until
    // the loop ends.
    const std::string docker = "0::/system.slice/docker-" + kId + ".scope\n";
    const std::string podman = "0::/machine.slice/libpod-" + kId + ".scope/container\n";
    const std::string bareLibpod = "0::/user.slice/libpod-" + kId + "\n";
    const std::string cgroupfs = "0::/docker/" + kId + "\n";
    // init.scope is the last unit here, yet the container's id is expected: a container wins over
    // a unit nested in it.
    const std::string insideUnit = "0::/system.slice/docker-" + kId + ".scope/init.scope\n";
    const UnitCase cases[] = {
        {"0::/system.slice/ssh.service\n", "ssh.service"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/foot.scope\n", "foot.scope"},
        {"0::/user.slice/user-1000.slice\n", "user-1000.slice"},
        // The last element is no unit: the last that is one counts.
        {"0::/system.slice/cron.service/extra\n", "cron.service"},
        {"0::/init.scope", "init.scope"},  // no newline at the end
        {"0::/\n", "-"},
        {"0::/process_api/71535e0f\n", "-"},
        {"0::/.service\n", "-"},  // a suffix alone names nothing
        {"", "-"},
        {"garbage\n", "-"},
        // Only the v2 line counts when there is one.
        {"4:memory:/system.slice/a.service\n0::/system.slice/b.service\n", "b.service"},
        {"12:pids:/x.service\n0::/\n", "-"},
        // Without it, systemd's own v1 hierarchy.
        {"9:name=systemd:/system.slice/nginx.service\n4:memory:/\n", "nginx.service"},
        {"4:memory:/system.slice/a.service\n", "-"},
        {docker.c_str(), "3f2a9c4be01d"},
        {podman.c_str(), "3f2a9c4be01d"},
        {bareLibpod.c_str(), "3f2a9c4be01d"},
        {cgroupfs.c_str(), "3f2a9c4be01d"},
        {insideUnit.c_str(), "3f2a9c4be01d"},
        // Not an id: too short, or not hex.
        {"0::/system.slice/docker-3f2a9c4b.scope\n", "docker-3f2a9c4b.scope"},
        {"0::/system.slice/docker-3f2a9c4be01dzz.scope\n", "docker-3f2a9c4be01dzz.scope"},
        {"0::/system.slice/docker.service\n", "docker.service"},
        {"0::/system.slice/libpod-conmon-3f2a9c4be01d77.scope\n",
         "libpod-conmon-3f2a9c4be01d77.scope"},
    };
    // The input is printed on failure, as all rows share this one check.
    for (const UnitCase& c : cases) EXPECT_EQ(unit_from_cgroup(c.cgroup), c.unit) << c.cgroup;
}

TEST(ProcessUnit, TheReaderTakesTheCgroupFileOfThePid) {
    FakeProc proc;
    ASSERT_FALSE(proc.root.empty());
    proc.process(7, "sshd", "100");
    proc.write("7/cgroup", "0::/system.slice/ssh.service\n");
    proc.process(8, "plain", "100");
    // A v1 file longer than one read.
    std::string longFile;
    // 400 lines of 38 bytes put 15200 bytes ahead of the only line that names a unit.
    for (int i = 0; i < 400; ++i) longFile += "20:perf_event:/some/long/path/element\n";
    longFile += "1:name=systemd:/system.slice/late.service\n";
    proc.write("8/cgroup", longFile);
    EXPECT_EQ(read_process_unit(proc.root.c_str(), 7), "ssh.service");
    EXPECT_EQ(read_process_unit(proc.root.c_str(), 8), "late.service");
    EXPECT_EQ(read_process_unit(proc.root.c_str(), 9), "-");  // no such process
    // Pid 7 exists under the real root, so only the missing directory can give "-".
    EXPECT_EQ(read_process_unit((proc.root + "/none").c_str(), 7), "-");
}

}  // namespace
