// A child that changed its uid without exec: not dumpable, so its /proc
// entry stays root's though the process is another user's.
#pragma once

#include <sys/types.h>

struct DroppedChild {
    pid_t pid = -1;  // -1 when it could not be made

    // Forks a child named name (at most 15 bytes) that sets its uids and
    // gids to uid (saved ones too) and waits to be killed; returns once it has.
    DroppedChild(const char* name, uid_t uid);
    ~DroppedChild();
    DroppedChild(const DroppedChild&) = delete;
    DroppedChild& operator=(const DroppedChild&) = delete;
};
