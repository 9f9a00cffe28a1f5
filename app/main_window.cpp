#include "app/main_window.h"

#include "shell/themes.h"
#include "toolkit/font.h"
#include "toolkit/frame_paint.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "toolkit/theme.h"

namespace {

constexpr const char* default_font = "-misc-fixed-medium-r-normal--13-*";
constexpr int default_radius = 6;
constexpr int default_line_width = 1;
constexpr int top_entry_max_length = 20;  // bytes

struct ColumnSpec {
    const char* title;
    int width;
};
constexpr ColumnSpec process_columns[] = {
    {"PID", 90}, {"STARTED", 190}, {"AGE", 140}, {"COMMAND", 480}};

Label make_label_at(MainWindow& m, const LayoutBox& box, std::string_view text) {
    Label label = makeLabel(m.display, m.screen, m.window, m.gc, &m.style_list, box.x, box.y,
                            box.width, box.height);
    set_label_text(label, text);
    if (toolkit_theme != nullptr) label.selectionColor = toolkit_theme->colors[slotSurface];
    return label;
}

Button make_button_at(MainWindow& m, const LayoutBox& box, const char* caption) {
    Button button = makeButton(m.display, m.screen, m.window, m.gc, &m.style_list, box.x,
                               box.y, box.width, box.height);
    button.base.text = caption;
    return button;
}

}  // namespace

MainWindow& main_window() {
    static MainWindow window;
    return window;
}

void set_label_text(Label& label, std::string_view text) {
    label.base.text.assign(text);
    label.selectionStart = -1;
    label.selectionEnd = -1;
}

void build_main_window() {
    MainWindow& m = main_window();
    StyleList& list = m.style_list;
    list.styles.clear();
    list.display = m.display;
    list.window = m.window;
    list.screen = m.screen;
    list.gc = m.gc;
    list.current = 0;
    addStyle(list, "default", theme_color_or(slotSurface, {225, 225, 225}),
             theme_color_or(slotBorder, {120, 120, 120}),
             theme_color_or(slotForeground, {60, 60, 60}),
             theme_color_or(slotForeground, {20, 20, 20}), default_radius, default_line_width,
             default_font);
    // Without any font the list stays empty and the widgets use the blank style.
    selectStyle(list, "default");

    const Theme* theme = toolkit_theme;

    m.title_label = make_label_at(m, title_box, "graytop -- longest-running processes");
    m.status_label = make_label_at(m, status_box, "taking live snapshot...");

    ListView view = makeListView(m.display, m.screen, m.window, m.gc, &list, list_box.x,
                                 list_box.y, list_box.width, list_box.height);
    view.columns.clear();
    for (const ColumnSpec& column : process_columns) addColumn(view, column.title, column.width);
    if (theme != nullptr) {
        view.backgroundColor = theme->colors[slotSurface];
        view.selectionColor = theme->colors[slotSelection];
        view.gridColor = theme->colors[slotBorder];
        view.disabledColor = theme->colors[slotForeground];
    }
    m.list_view = std::move(view);

    m.top_label = make_label_at(m, top_label_box, "Top:");

    Entry entry = makeEntry(m.display, m.screen, m.window, m.gc, &list, top_entry_box.x,
                            top_entry_box.y, top_entry_box.width, top_entry_box.height);
    // A count needs few digits; the limit keeps every draw of the entry short.
    entry.maxLength = top_entry_max_length;
    setText(entry, "10");
    entry.placeholder.clear();
    if (theme != nullptr) entry.backgroundColor = theme->colors[slotSurface];
    m.top_entry = std::move(entry);

    m.refresh_button = make_button_at(m, refresh_box, "Refresh");
    m.example_button = make_button_at(m, example_box, "Show example data");
    m.summary_label = make_label_at(m, summary_box, "");
}

void redraw_all() {
    MainWindow& m = main_window();
    if (m.display == nullptr) return;
    m.frame_first_request = NextRequest(m.display);
    beginFramePaint(m.window);
    if (roundedActive()) {
        // Soft boxes blend their shadows and corners over what the window
        // shows; over the last frame they would darken at every frame.
        XClearArea(m.display, m.window, 0, 0, 0, 0, False);
        if (m.background) paintedSolid(m.window, 0, 0, 1 << 15, 1 << 15, *m.background);
    } else {
        for (const LayoutBox& strip : cleared_strips)
            XClearArea(m.display, m.window, strip.x, strip.y, unsigned(strip.width),
                       unsigned(strip.height), False);
    }
    if (m.title_label) draw(*m.title_label);
    if (m.status_label) draw(*m.status_label);
    if (m.list_view) draw(*m.list_view);
    if (m.top_label) draw(*m.top_label);
    if (m.top_entry) draw(*m.top_entry);
    if (m.refresh_button) draw(*m.refresh_button);
    if (m.example_button) draw(*m.example_button);
    if (m.summary_label) draw(*m.summary_label);
    endFramePaint();
    XFlush(m.display);
    snapshotWindow(m.display, m.window);
    m.frame_snapshot_request = NextRequest(m.display) - 1;
    ++m.frames_drawn;
}
