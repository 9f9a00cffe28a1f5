/*
 * Prints process rows as an aligned text table, to a stream or into a string. The default column
 * set goes to the templates of the header, and other sets go through a loop over the columns at
 * run time; both fill a TableBuffer and hand it on in pieces through an emit callback. The
 * callback's result steers the formatting: false from a failed write ends the table, while the
 * string version accepts each piece.
 */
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
            // Interrupted before a byte was taken, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on with what is left.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// ---- Chosen columns, walked at run time ----

bool are_default(std::span<const ProcessColumn> columns) {
    // This compares the array's address, not its contents: a copy of the same columns takes the
    // run-time path.
    return columns.data() == process_columns && columns.size() == process_column_count;
}

void append_header(TableBuffer& buffer, std::span<const ProcessColumn> columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        const ProcessColumn& column = columns[i];
        // room may move the buffer when it grows, so the pointer is fetched anew for each cell and
        // only the offset in used is kept.
        char* const start = buffer.room(cell_room(column, std::strlen(column.title)));
        char* p = append_cell(start, column, column.title, true, i + 1 == columns.size());
        buffer.used += static_cast<size_t>(p - start);
    }
}

void append_row(TableBuffer& buffer, const ProcessInfo& info,
                std::span<const ProcessColumn> columns, std::string& safe) {
    for (size_t i = 0; i < columns.size(); ++i) {
        const ProcessColumn& column = columns[i];
        // The text may point into scratch, so scratch has to live until append_cell has copied it.
        CellScratch scratch;
        std::string_view text = column.text(info, scratch);
        // One string serves all columns here because each cell is copied out before the next one
        // is made.
        if (column.chosen_by_process) text = terminal_text(text, safe);
        char* const start = buffer.room(cell_room(column, text.size()));
        char* p =
            append_cell(start, column, text, column.console_pads_text, i + 1 == columns.size());
        buffer.used += static_cast<size_t>(p - start);
    }
}

template <class Emit>
void format_chosen_table(const std::vector<ProcessInfo>& rows, long n,
                         std::span<const ProcessColumn> columns, Emit&& emit) {
    TableBuffer buffer;
    // The extra 1024 bytes usually hold the row that crosses table_piece, so the buffer seldom has
    // to grow.
    buffer.bytes.resize(table_piece + 1024);
    append_header(buffer, columns);
    // A negative n prints the header alone; cast directly it would become a huge count and show
    // every row.
    const size_t shown = n < 0 ? 0 : std::min(static_cast<size_t>(n), rows.size());
    std::string safe;
    for (size_t i = 0; i < shown; ++i) {
        append_row(buffer, rows[i], columns, safe);
        if (buffer.used >= table_piece) {
            if (!emit(buffer.bytes.data(), buffer.used)) return;  // the rest is dropped too
            // Only the fill mark goes back; the memory is used again for the next piece.
            buffer.used = 0;
        }
    }
    if (buffer.used > 0) emit(buffer.bytes.data(), buffer.used);
}

}  // namespace

void print_process_table(const std::vector<ProcessInfo>& rows, long n, FILE* out,
                         std::span<const ProcessColumn> columns) {
    if (are_default(columns)) return print_process_table(rows, n, out);
    format_chosen_table(rows, n, columns, [out](const char* data, size_t size) {
        return write_piece(out, data, size);
    });
}

std::string process_table_text(const std::vector<ProcessInfo>& rows, long n,
                               std::span<const ProcessColumn> columns) {
    if (are_default(columns)) return process_table_text(rows, n);
    std::string text;
    format_chosen_table(rows, n, columns, [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    });
    return text;
}

std::string process_row_text(const ProcessInfo& row, std::span<const ProcessColumn> columns) {
    if (are_default(columns)) return process_row_text(row);
    TableBuffer buffer;
    buffer.bytes.resize(1024);
    std::string safe;
    append_row(buffer, row, columns, safe);
    // columns must hold at least one entry: the newline taken off here is written by the last
    // cell.
    return std::string(buffer.bytes.data(), buffer.used - 1);  // without its newline
}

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
    // The unrolled row makes all its texts before it copies the first, so each column needs a
    // string of its own.
    std::string safe[process_column_count];
    append_row<process_columns>(buffer, row, safe);
    return std::string(buffer.bytes.data(), buffer.used - 1);  // without its newline
}
