// The columns of a process, each described once, in one row of
// process_columns: its title, its widths in the window's list and in the
// console table, the side the console pads, how its text is made from a
// ProcessInfo, the least the list gives it and how it gives way when the
// window is narrow. The console table, the list's header and rows and the
// fitting of the list's columns walk the rows and name none: adding a column
// is one row there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "app/proc/process_info.h"

// ---- The record ------------------------------------------------------------

enum class ColumnAlign { left, right };

// Room for a text a column makes instead of finding it in the record.
struct CellScratch {
    char text[32];
};

struct ProcessColumn {
    const char* title = "";
    // The window: window_width pixels while the list has room for them; the
    // one column that takes_rest gets what the list's width leaves
    // (MainLayout::command_width, never less than window_width).
    int window_width = 0;
    bool takes_rest = false;
    // When the list's width leaves the rest column less than its least
    // (least_characters characters as wide as "M"), the others give way, in
    // steps: first every column with a narrower form shows it, that much
    // narrower as narrower_drops is wide, but never narrower than its widest
    // text in that form; then the columns that shrink go toward their widest
    // texts as shown, each in proportion to what it can give; only then does
    // the rest column get less. A column that neither has a narrower form
    // nor shrinks keeps window_width.
    int least_characters = 0;
    std::string_view (*narrower)(std::string_view text) = nullptr;
    const char* narrower_drops = "";
    bool shrinks = false;
    // The console: title and text padded to console_width characters on the
    // side console_align leaves free; 0 runs to the end of the line. Without
    // console_pads_text only the title is padded and the text prints as it
    // is (STARTED is 19 characters by its format, empty when the start time
    // has no calendar date).
    int console_width = 0;
    ColumnAlign console_align = ColumnAlign::left;
    bool console_pads_text = true;
    // The process chose the text: the console prints it through
    // printable_text, so that it cannot drive the terminal. The window
    // draws it as it is.
    bool chosen_by_process = false;
    // The cell's text, for the console and the list alike: any view that
    // lasts as long as info and scratch (a field of info, scratch, a literal).
    std::string_view (*text)(const ProcessInfo& info, CellScratch& scratch) = nullptr;
};

// ---- How the texts are made --------------------------------------------------

// The pid in decimal, as "%d" writes it.
inline std::string_view pid_cell(const ProcessInfo& info, CellScratch& scratch) {
    char digits[12];
    size_t count = 0;
    const int32_t pid = info.pid;
    uint32_t magnitude = pid < 0 ? 0u - static_cast<uint32_t>(pid) : static_cast<uint32_t>(pid);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (pid < 0) digits[count++] = '-';
    for (size_t i = 0; i < count; ++i) scratch.text[i] = digits[count - 1 - i];
    return {scratch.text, count};
}

template <size_t N>
std::string_view field_cell(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

inline std::string_view started_cell(const ProcessInfo& info, CellScratch&) {
    return field_cell(info.started);
}
inline std::string_view age_cell(const ProcessInfo& info, CellScratch&) {
    return field_cell(info.age_text);
}
inline std::string_view command_cell(const ProcessInfo& info, CellScratch&) {
    return field_cell(info.command);
}

// STARTED without its date: "2026-12-01 03:09:43" shows as "03:09:43".
constexpr std::string_view time_of_day(std::string_view started) {
    const size_t space = started.rfind(' ');
    return space == std::string_view::npos ? started : started.substr(space + 1);
}

// ---- The table -------------------------------------------------------------------

inline constexpr ProcessColumn process_columns[] = {
    {.title = "PID",
     .window_width = 90,
     .console_width = 7,
     .console_align = ColumnAlign::right,
     .text = pid_cell},
    {.title = "STARTED",
     .window_width = 190,
     .narrower = time_of_day,
     .narrower_drops = "2026-12-01 ",
     .shrinks = true,
     .console_width = 19,
     .console_pads_text = false,
     .text = started_cell},
    {.title = "AGE", .window_width = 140, .shrinks = true, .console_width = 14, .text = age_cell},
    {.title = "COMMAND",
     .window_width = 60,
     .takes_rest = true,
     .least_characters = 12,
     .chosen_by_process = true,
     .text = command_cell},
};
inline constexpr size_t process_column_count = std::size(process_columns);

// The column whose text names the process: a selection follows it.
inline constexpr size_t pid_column = 0;
static_assert(std::string_view(process_columns[pid_column].title) == "PID");

// ---- Window widths -----------------------------------------------------------------

// The pixels of the columns that do not take the rest.
constexpr int fixed_columns_width() {
    int sum = 0;
    for (const ProcessColumn& c : process_columns) sum += c.takes_rest ? 0 : c.window_width;
    return sum;
}

// The least width of the column that takes the rest of the list.
constexpr int rest_column_min_width() {
    int count = 0, least = 0;
    for (const ProcessColumn& c : process_columns) {
        if (!c.takes_rest) continue;
        ++count;
        least = c.window_width;
    }
    return count == 1 ? least : -1;
}
static_assert(rest_column_min_width() > 0, "exactly one column takes the rest of the list");

// The column's width in the window when the rest column is rest_width wide,
// at a scale (each fixed width that many times larger, to the nearest pixel).
int window_column_width(const ProcessColumn& column, int rest_width, double scale = 1.0);
