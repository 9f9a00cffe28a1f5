// What a process's state letter means to someone about to signal it.
#pragma once

#include <cstdint>
#include <string>

// One plain line for a stat state letter: what the process is doing and
// what a signal does to it now. A zombie's names the parent that has not
// collected it, as "812 (bash)" from parent_pid and parent_name (the name
// left out when empty). "" for a letter the kernel does not give.
std::string process_state_meaning(char state, int32_t parent_pid = 0,
                                  const std::string& parent_name = {});
