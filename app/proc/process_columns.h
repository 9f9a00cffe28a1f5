// The columns of a process, each described once, in one row of
// process_columns: its title, its widths in the window's list and in the
// console table, the side the console pads, how its text is made from a
// ProcessInfo, the least the list gives it and how it gives way when the
// window is narrow. The console table, the list's header and rows and the
// fitting of the list's columns walk the rows and name none: adding a column
// is one row there. process_columns are the columns shown by default;
// every_column holds all there are, and chosen_columns makes the rows of a
// choice of them (--columns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/proc/column_formats.h"
#include "app/proc/process_info.h"
#include "app/proc/users.h"

// ---- The record ------------------------------------------------------------

enum class ColumnAlign { left, right };

// Room for a text a column makes instead of finding it in the record.
struct CellScratch {
    char text[32];
};

struct ProcessColumn {
    const char* title = "";
    const char* name = "";  // as --columns and --sort name it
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

// The owner's name (else the uid), cut to 12 bytes with "+"; empty unread.
inline std::string_view user_cell(const ProcessInfo& info, CellScratch& scratch) {
    if (!info.has_owner) return {};
    return cut_with_plus(user_name(info.uid), 12, scratch.text);
}
inline std::string_view state_cell(const ProcessInfo& info, CellScratch&) {
    return {&info.state, info.state ? size_t{1} : size_t{0}};
}
inline std::string_view time_cell(const ProcessInfo& info, CellScratch& scratch) {
    if (info.unread) return {};
    return {scratch.text, format_cpu_time(info.cpu_seconds, scratch.text)};
}
inline std::string_view cpu_cell(const ProcessInfo& info, CellScratch& scratch) {
    if (info.unread) return {};
    return {scratch.text, format_cpu_percent(info.cpu_percent, scratch.text)};
}
inline std::string_view rss_cell(const ProcessInfo& info, CellScratch& scratch) {
    if (info.unread) return {};
    return {scratch.text, format_resident(static_cast<double>(info.rss_kib), scratch.text)};
}
inline std::string_view unit_cell(const ProcessInfo& info, CellScratch& scratch) {
    return cut_with_plus(info.unit, 24, scratch.text);
}
inline std::string_view args_cell(const ProcessInfo& info, CellScratch&) { return info.args; }

// STARTED without its date: "2026-12-01 03:09:43" shows as "03:09:43".
constexpr std::string_view time_of_day(std::string_view started) {
    const size_t space = started.rfind(' ');
    return space == std::string_view::npos ? started : started.substr(space + 1);
}

// ---- The table -------------------------------------------------------------------

// Every column there is, in the order --columns lists their names.
enum class ColumnId { pid, user, started, age, state, time, cpu, rss, unit, command, args };

inline constexpr ProcessColumn every_column[] = {
    {.title = "PID",
     .name = "pid",
     .window_width = 90,
     .console_width = 7,
     .console_align = ColumnAlign::right,
     .text = pid_cell},
    {.title = "USER",
     .name = "user",
     .window_width = 110,
     .console_width = 12,
     .text = user_cell},
    {.title = "STARTED",
     .name = "started",
     .window_width = 190,
     .narrower = time_of_day,
     .narrower_drops = "2026-12-01 ",
     .shrinks = true,
     .console_width = 19,
     .console_pads_text = false,
     .text = started_cell},
    {.title = "AGE",
     .name = "age",
     .window_width = 140,
     .shrinks = true,
     .console_width = 14,
     .text = age_cell},
    {.title = "S", .name = "state", .window_width = 30, .console_width = 1, .text = state_cell},
    {.title = "TIME",
     .name = "time",
     .window_width = 100,
     .console_width = 11,
     .console_align = ColumnAlign::right,
     .text = time_cell},
    {.title = "%CPU",
     .name = "cpu",
     .window_width = 60,
     .console_width = 5,
     .console_align = ColumnAlign::right,
     .text = cpu_cell},
    {.title = "RSS",
     .name = "rss",
     .window_width = 70,
     .console_width = 6,
     .console_align = ColumnAlign::right,
     .text = rss_cell},
    {.title = "UNIT",
     .name = "unit",
     .window_width = 200,
     .console_width = 24,
     .chosen_by_process = true,
     .text = unit_cell},
    {.title = "COMMAND",
     .name = "command",
     .window_width = 60,
     .takes_rest = true,
     .least_characters = 12,
     .chosen_by_process = true,
     .text = command_cell},
    {.title = "ARGS",
     .name = "args",
     .window_width = 60,
     .takes_rest = true,
     .least_characters = 12,
     .chosen_by_process = true,
     .text = args_cell},
};
inline constexpr size_t every_column_count = std::size(every_column);

inline constexpr const ProcessColumn& column_of(ColumnId id) {
    return every_column[static_cast<size_t>(id)];
}

// The columns shown by default: PID, STARTED, AGE and COMMAND.
inline constexpr ProcessColumn process_columns[] = {
    column_of(ColumnId::pid),
    column_of(ColumnId::started),
    column_of(ColumnId::age),
    column_of(ColumnId::command),
};
inline constexpr size_t process_column_count = std::size(process_columns);

// The column whose text names the process: a selection follows it.
inline constexpr size_t pid_column = 0;
static_assert(std::string_view(process_columns[pid_column].title) == "PID");

// ---- A choice of columns ---------------------------------------------------------

// Columns by --columns, in their order; each at most once.
struct ColumnChoice {
    ColumnId ids[every_column_count] = {ColumnId::pid, ColumnId::started, ColumnId::age,
                                        ColumnId::command};
    size_t count = 4;  // the default: process_columns
};

// The column id of a --columns or --sort name; false for none.
bool find_column(std::string_view name, ColumnId& id);

// "pid, user, started, ...": the names in every_column's order.
const char* column_names_text();

// A comma-separated list of names as a choice: false, with the first name
// that is unknown or repeated, for a wrong one.
bool parse_column_choice(std::string_view list, ColumnChoice& choice, std::string& wrong);

// Whether choice shows the column id.
bool choice_shows(const ColumnChoice& choice, ColumnId id);

// Whether choice is the default one.
bool is_default_choice(const ColumnChoice& choice);

// The rows of the chosen columns as they show: ARGS takes the rest when it
// is chosen, else COMMAND, else the last column, and keeps 12 characters;
// beside ARGS, COMMAND is 16 characters wide. A left-aligned column that
// ends the line pads nothing in the console, as COMMAND does by default.
std::vector<ProcessColumn> chosen_columns(const ColumnChoice& choice);

// ---- Window widths -----------------------------------------------------------------

// The pixels of the columns that do not take the rest.
constexpr int fixed_columns_width(std::span<const ProcessColumn> columns = process_columns) {
    int sum = 0;
    for (const ProcessColumn& c : columns) sum += c.takes_rest ? 0 : c.window_width;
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
