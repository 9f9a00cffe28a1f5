// Finding the X server by the socket it listens on: the display's number
// from its name, and the listening sockets of a path in /proc/net/unix's
// text (the real server's pid is checked against a private Xvfb in
// test_row_actions).
#include <gtest/gtest.h>

#include <string>

#include "app/desktop_pids.h"

TEST(DesktopPids, LocalDisplayNumbers) {
    const std::pair<const char*, int> cases[] = {
        {":0", 0},        {":12", 12},    {":3.1", 3},      {"unix:7.0", 7},
        {"host:1", -1},   {"::1:0", -1},  {"localhost:10.0", -1},
        {":", -1},        {"", -1},       {":x", -1},
    };
    for (const auto& [name, number] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(local_display_number(name), number);
    }
}

// Only sockets that listen (the flag 00010000) on exactly the path, by
// name or as the abstract "@" name; a connection accepted on it, another
// display's socket and a longer path are not.
TEST(DesktopPids, ListeningSocketsOfAPath) {
    const std::string text =
        "Num       RefCount Protocol Flags    Type St Inode Path\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 41001 /tmp/.X11-unix/X5\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 41002 @/tmp/.X11-unix/X5\n"
        "0000000000000000: 00000003 00000000 00000000 0001 03 41003 /tmp/.X11-unix/X5\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 41004 /tmp/.X11-unix/X50\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 41005 /tmp/.X11-unix/X6\n"
        "0000000000000000: 00000003 00000000 00000000 0001 03 41006\n"
        "garbage\n";
    EXPECT_EQ(listening_socket_inodes(text, "/tmp/.X11-unix/X5"), "41001 41002");
    EXPECT_EQ(listening_socket_inodes(text, "/tmp/.X11-unix/X6"), "41005");
    EXPECT_EQ(listening_socket_inodes(text, "/tmp/.X11-unix/X7"), "");
    EXPECT_EQ(socket_holder(""), 0);
}
