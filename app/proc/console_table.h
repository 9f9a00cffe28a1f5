// The console table: the header and the rows of a snapshot as the columns
// of process_columns.h print them, formatted into one buffer. The columns
// are a template argument and unrolled at compile time, so that each text
// is made by a direct, inlined call; print_process_table formats
// process_columns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/proc/process_columns.h"
#include "base/terminal_text.h"

// ---- The process table ---------------------------------------------------------

// Writes the header and the first min(n, rows) rows. A command goes out as
// printable_text makes it, so a process name cannot drive the terminal. The
// text is formatted into a buffer and leaves in writes of at least 64 KiB
// (the last may be shorter), after whatever out still buffered; out itself
// is not flushed afterwards, and a write that fails drops the rest of the
// table.
void print_process_table(const std::vector<ProcessInfo>& rows, long n, FILE* out = stdout);

// The same table as one text, for the console output's queue, which takes
// it whole or not at all.
std::string process_table_text(const std::vector<ProcessInfo>& rows, long n);

// One row as the table prints it, without its newline: what the window copies.
std::string process_row_text(const ProcessInfo& row);

// The same three of chosen columns (chosen_columns in process_columns.h).
// process_columns itself takes the unrolled path above.
void print_process_table(const std::vector<ProcessInfo>& rows, long n, FILE* out,
                         std::span<const ProcessColumn> columns);
std::string process_table_text(const std::vector<ProcessInfo>& rows, long n,
                               std::span<const ProcessColumn> columns);
std::string process_row_text(const ProcessInfo& row, std::span<const ProcessColumn> columns);

// ---- The pieces --------------------------------------------------------------

inline constexpr std::string_view console_column_gap = "  ";

// A text the process chose: control characters (C1 in UTF-8 too) and broken
// UTF-8 would reach the terminal as escape sequences, so they print as "?".
// Only such a text is copied; the usual clean one prints in place. Plain
// printable ASCII is clean under any rule, so only other texts are looked at
// byte by byte.
inline std::string_view terminal_text(std::string_view text, std::string& safe) {
    bool plain = true;
    for (char c : text) plain &= static_cast<unsigned char>(c - 0x20) < 0x5f;
    if (plain || is_printable_text(text)) return text;
    safe = printable_text(text);
    return safe;
}

// The table as it is formatted, and what of it has not been written yet.
struct TableBuffer {
    std::vector<char> bytes;
    size_t used = 0;

    char* room(size_t size) {
        if (bytes.size() < used + size) bytes.resize(std::max(used + size, 2 * bytes.size()));
        return bytes.data() + used;
    }
};

// Copies text and returns the end of the copy. A cell's text is short: up
// to 32 bytes it goes as two copies of a fixed size that overlap in the
// middle, which read and write only the text's own bytes and are cheaper
// than one copy of a size known only at run time.
[[gnu::always_inline]] inline char* append_text(char* p, std::string_view text) {
    const char* s = text.data();
    const size_t n = text.size();
    if (n > 32) {
        std::memcpy(p, s, n);
    } else if (n >= 16) {
        std::memcpy(p, s, 16);
        std::memcpy(p + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(p, s, 8);
        std::memcpy(p + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(p, s, 4);
        std::memcpy(p + n - 4, s + n - 4, 4);
    } else if (n > 0) {
        p[0] = s[0];
        p[n / 2] = s[n / 2];
        p[n - 1] = s[n - 1];
    }
    return p + n;
}

inline char* append_spaces(char* p, size_t count) {
    std::memset(p, ' ', count);
    return p + count;
}

// The most a cell of column takes with its gap, for text of length size.
constexpr size_t cell_room(const ProcessColumn& column, size_t size) {
    return size + static_cast<size_t>(column.console_width) + console_column_gap.size();
}

// text in its column's field, then the gap or, after the last, the newline.
[[gnu::always_inline]] inline char* append_cell(char* p, const ProcessColumn& column,
                                                std::string_view text, bool pad, bool last) {
    const size_t width = pad ? static_cast<size_t>(column.console_width) : 0;
    const size_t fill = text.size() < width ? width - text.size() : 0;
    if (column.console_align == ColumnAlign::right) p = append_spaces(p, fill);
    p = append_text(p, text);
    if (column.console_align == ColumnAlign::left) p = append_spaces(p, fill);
    if (last) {
        *p++ = '\n';
        return p;
    }
    std::memcpy(p, console_column_gap.data(), console_column_gap.size());
    return p + console_column_gap.size();
}

// ---- Header and rows ------------------------------------------------------------

// The header: every title padded to its column's width.
template <const auto& Columns>
void append_header(TableBuffer& buffer) {
    constexpr size_t count = std::size(Columns);
    size_t size = 0;
    for (const ProcessColumn& column : Columns)
        size += cell_room(column, std::strlen(column.title));
    char* const start = buffer.room(size);
    char* p = start;
    for (size_t i = 0; i < count; ++i)
        p = append_cell(p, Columns[i], Columns[i].title, true, i + 1 == count);
    buffer.used += static_cast<size_t>(p - start);
}

template <const auto& Columns, size_t... I>
void append_row(TableBuffer& buffer, const ProcessInfo& info,
                std::string (&safe)[std::size(Columns)], std::index_sequence<I...>) {
    constexpr size_t count = std::size(Columns);
    CellScratch scratch[count];
    const std::string_view made[] = {Columns[I].text(info, scratch[I])...};
    const std::string_view texts[] = {
        (Columns[I].chosen_by_process ? terminal_text(made[I], safe[I]) : made[I])...};
    const size_t size = (cell_room(Columns[I], texts[I].size()) + ...);
    char* const start = buffer.room(size);
    char* p = start;
    ((p = append_cell(p, Columns[I], texts[I], Columns[I].console_pads_text, I + 1 == count)),
     ...);
    buffer.used += static_cast<size_t>(p - start);
}

// One row; safe holds the texts made printable.
template <const auto& Columns>
void append_row(TableBuffer& buffer, const ProcessInfo& info,
                std::string (&safe)[std::size(Columns)]) {
    append_row<Columns>(buffer, info, safe, std::make_index_sequence<std::size(Columns)>());
}

// Formats the header and the first min(n, rows) rows, handing what it has to
// emit whenever that is at least piece bytes, and the rest at the end; when
// emit refuses a piece, the rest of the table is dropped.
template <const auto& Columns, class Emit>
void format_console_table(const std::vector<ProcessInfo>& rows, long n, size_t piece,
                          Emit&& emit) {
    TableBuffer buffer;
    buffer.bytes.resize(piece + 1024);
    append_header<Columns>(buffer);
    const size_t shown = n < 0 ? 0 : std::min(static_cast<size_t>(n), rows.size());
    std::string safe[std::size(Columns)];
    for (size_t i = 0; i < shown; ++i) {
        append_row<Columns>(buffer, rows[i], safe);
        if (buffer.used >= piece) {
            if (!emit(buffer.bytes.data(), buffer.used)) return;  // the rest is dropped too
            buffer.used = 0;
        }
    }
    if (buffer.used > 0) emit(buffer.bytes.data(), buffer.used);
}

// The table of the first min(n, rows) rows as one text.
template <const auto& Columns>
std::string console_table_text(const std::vector<ProcessInfo>& rows, long n) {
    std::string text;
    format_console_table<Columns>(rows, n, 64 * 1024, [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    });
    return text;
}
