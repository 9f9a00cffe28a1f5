/*
 * Ties a named child process's life to the scope of one object.
 */
#include "support/dropped_child.h"

#include "support/reap.h"
#include "support/sleepers.h"

DroppedChild::DroppedChild(const char* name, uid_t uid) : pid(startNamedChild(name, uid)) {}

DroppedChild::~DroppedChild() { endChild(pid); }
