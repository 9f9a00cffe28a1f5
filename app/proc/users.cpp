#include "app/proc/users.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "app/proc/proc_read.h"

namespace {

// The first buffer for a reentrant password lookup: what the system
// suggests, and never less than 16 KiB.
size_t first_buffer_size() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::max<size_t>(16384, suggested > 0 ? static_cast<size_t>(suggested) : 0);
}

// Runs lookup(entry, buffer, size, found), a getpw*_r call, with a buffer
// grown while the entry does not fit in it (up to 1 MiB). The entry found,
// or nullptr; its strings live in buffer.
template <class Lookup>
passwd* look_up(Lookup&& lookup, passwd& entry, std::vector<char>& buffer) {
    buffer.resize(first_buffer_size());
    passwd* found = nullptr;
    int error = 0;
    while ((error = lookup(&entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (size_t{1} << 20))
        buffer.resize(2 * buffer.size());
    return error == 0 ? found : nullptr;
}

}  // namespace

const std::string& user_name(uint32_t uid) {
    static std::unordered_map<uint32_t, std::string> names;
    auto [it, added] = names.try_emplace(uid);
    if (added) {
        passwd entry{};
        std::vector<char> buffer;
        const passwd* found = look_up([uid](passwd* e, char* b, size_t n,
                                            passwd** f) { return getpwuid_r(uid, e, b, n, f); },
                                      entry, buffer);
        it->second = found ? std::string(found->pw_name) : std::to_string(uid);
    }
    return it->second;
}

bool find_user(const std::string& name, uint32_t& uid) {
    if (!name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(name.c_str(), &end, 10);
        if (errno != 0 || value >= UINT32_MAX) return false;
        uid = static_cast<uint32_t>(value);
        return true;
    }
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found =
        look_up([&name](passwd* e, char* b, size_t n,
                        passwd** f) { return getpwnam_r(name.c_str(), e, b, n, f); },
                entry, buffer);
    if (!found) return false;
    uid = found->pw_uid;
    return true;
}

std::string process_owner_name(const char* proc_root, int32_t pid, bool kernel_thread) {
    uint32_t uid = 0;
    if (!read_process_owner(proc_root, pid, kernel_thread, uid)) return "unknown";
    return user_name(uid);
}
