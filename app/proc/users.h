// Users: the name of a uid, the uid of a name, and the name of a process's
// owner, from the password database.
#pragma once

#include <cstdint>
#include <string>

// The user name of uid, or uid in decimal when it has none. Remembered for
// the rest of the run; only the GUI thread asks.
const std::string& user_name(uint32_t uid);

// The uid of a user name or of a decimal uid; false for an unknown name.
bool find_user(const std::string& name, uint32_t& uid);

// The user name of the owner of process pid below proc_root (read_process_owner
// in proc_read.h), or "unknown" when it is gone.
std::string process_owner_name(const char* proc_root, int32_t pid, bool kernel_thread);
