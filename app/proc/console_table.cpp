#include "app/proc/console_table.h"

#include <unistd.h>

#include <cerrno>

namespace {

// A large table leaves in few large writes instead of one per stdio buffer.
constexpr size_t table_piece = 64 * 1024;

// One piece of the table. A stream with a descriptor gets it in one write
// after whatever it still buffers; others (a memory stream) through stdio.
// False when the output refuses it.
bool write_piece(FILE* out, const char* data, size_t size) {
    const int fd = fileno(out);
    if (fd < 0) return std::fwrite(data, 1, size, out) == size;
    if (std::fflush(out) != 0) return false;
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

void print_process_table(const std::vector<ProcessInfo>& rows, long n, FILE* out) {
    format_console_table<process_columns>(
        rows, n, table_piece,
        [out](const char* data, size_t size) { return write_piece(out, data, size); });
}

std::string process_table_text(const std::vector<ProcessInfo>& rows, long n) {
    return console_table_text<process_columns>(rows, n);
}

std::string process_row_text(const ProcessInfo& row) {
    TableBuffer buffer;
    buffer.bytes.resize(1024);
    std::string safe[process_column_count];
    append_row<process_columns>(buffer, row, safe);
    return std::string(buffer.bytes.data(), buffer.used - 1);  // without its newline
}
