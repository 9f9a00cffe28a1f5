/*
 * Turns the names listed for --columns into a choice of column ids, and a choice into the rows
 * that the console table and the window's list walk. Both steps lean on every_column: a name's
 * position there is its ColumnId, so the enum and the table must keep the same order.
 * chosen_columns adjusts copies of the table's rows and leaves the table itself as it is.
 */
#include "app/proc/process_columns.h"

#include <algorithm>

namespace {

// The least the rest column keeps, and COMMAND's width beside ARGS, in
// characters of the window's fixed font (6 pixels at scale 1) with the
// cell's padding.
constexpr int rest_least_characters = 12;
constexpr int command_beside_args_characters = 16;
constexpr int font_character_width = 6;
constexpr int cell_padding = 10;

// The column of a choice that takes the rest of the line.
size_t rest_index(const ColumnChoice& choice) {
    const ColumnId* begin = choice.ids;
    const ColumnId* end = choice.ids + choice.count;
    // ARGS is sought before COMMAND, so it wins wherever it stands in the choice.
    for (ColumnId wanted : {ColumnId::args, ColumnId::command}) {
        const ColumnId* found = std::find(begin, end, wanted);
        if (found != end) return static_cast<size_t>(found - begin);
    }
    // This would wrap round for a count of 0, so chosen_columns turns an empty choice away first.
    return choice.count - 1;
}

}  // namespace

bool find_column(std::string_view name, ColumnId& id) {
    for (size_t i = 0; i < every_column_count; ++i) {
        if (name != every_column[i].name) continue;
        id = static_cast<ColumnId>(i);
        return true;
    }
    return false;
}

const char* column_names_text() {
    return "pid, user, started, age, state, time, cpu, rss, unit, command, args";
}

bool parse_column_choice(std::string_view list, ColumnChoice& choice, std::string& wrong) {
    ColumnChoice parsed;
    parsed.count = 0;
    for (;;) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        ColumnId id{};
        const bool repeated =
            find_column(name, id) &&
            std::find(parsed.ids, parsed.ids + parsed.count, id) != parsed.ids + parsed.count;
        // An empty name matches no column, so an empty list or a trailing comma fails here, with
        // wrong empty. Refusing repeats also keeps count within the ids array.
        if (!find_column(name, id) || repeated) {
            wrong = std::string(name);
            return false;
        }
        parsed.ids[parsed.count++] = id;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    choice = parsed;
    return true;
}

bool choice_shows(const ColumnChoice& choice, ColumnId id) {
    return std::find(choice.ids, choice.ids + choice.count, id) != choice.ids + choice.count;
}

bool is_default_choice(const ColumnChoice& choice) {
    const ColumnChoice by_default;
    return choice.count == by_default.count &&
           std::equal(choice.ids, choice.ids + choice.count, by_default.ids);
}

std::vector<ProcessColumn> chosen_columns(const ColumnChoice& choice) {
    std::vector<ProcessColumn> columns;
    if (choice.count == 0) return columns;
    const size_t rest = rest_index(choice);
    for (size_t i = 0; i < choice.count; ++i) {
        ProcessColumn& c = columns.emplace_back(column_of(choice.ids[i]));
        // The table marks both COMMAND and ARGS as taking the rest; this leaves one of them.
        c.takes_rest = i == rest;
        c.least_characters = c.takes_rest ? rest_least_characters : 0;
        if (!c.takes_rest && choice.ids[i] == ColumnId::command) {
            c.window_width = command_beside_args_characters * font_character_width + cell_padding;
            c.console_width = command_beside_args_characters;
        }
        // Comes after COMMAND's width is set: for "args,command" the 16 gives way to 0 again.
        if (i + 1 == choice.count && c.console_align == ColumnAlign::left) c.console_width = 0;
    }
    return columns;
}
