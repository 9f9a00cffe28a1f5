/*
 * Maps a state letter to a fixed line of text through one switch; only the zombie's line is built
 * from the parent arguments.
 */
#include "app/proc/process_state.h"

std::string process_state_meaning(char state, int32_t parent_pid,
                                  const std::string& parent_name) {
    switch (state) {
        case 'R': return "running or about to run: signals reach it at once";
        case 'S': return "sleeping until something wakes it: a signal wakes it";
        case 'D': return "waiting in the kernel, usually for I/O: signals wait until it returns";
        // The braces give the local string its own scope; without them the later case labels would
        // jump past its initialisation, which does not compile.
        case 'Z': {
            std::string parent = std::to_string(parent_pid);
            if (!parent_name.empty()) parent += " (" + parent_name + ")";
            return "ended, waiting for its parent " + parent +
                   " to collect it: signals do nothing";
        }
        case 'T': return "stopped: CONT resumes it";
        // Letters are case-sensitive: 't' and 'T' are different states with different advice.
        case 't': return "stopped by a debugger tracing it: signals wait for the debugger";
        case 'X': return "dead, about to go: signals do nothing";
        case 'I': return "an idle kernel thread: it takes no signals";
        case 'P': return "a parked kernel thread: it takes no signals";
        default: return "";
    }
}
