#include "app/main_window.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <type_traits>
#include <string>
#include <string_view>

#include "app/actions.h"
#include "app/app_options.h"
#include "app/list_columns.h"
#include "app/proc/process_columns.h"
#include "shell/themes.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/frame_paint.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "toolkit/theme.h"

namespace {

// Asked for when the server has no ISO 10646 misc-fixed font at all.
constexpr const char* default_font = "-misc-fixed-medium-r-normal--13-*";
constexpr double default_font_pixels = 13;
constexpr int default_radius = 6;
constexpr int default_line_width = 1;
constexpr int top_entry_max_length = 20;       // bytes
constexpr int filter_entry_max_length = 4096;  // bytes; a longer text matches nothing anyway

void place(Widget& w, const LayoutBox& box) {
    w.left = box.x;
    w.top = box.y;
    w.right = box.x + box.width;
    w.bottom = box.y + box.height;
}

Label make_label_at(MainWindow& m, const LayoutBox& box, std::string_view text) {
    Label label = makeLabel(m.display, m.screen, m.window, m.gc, &m.style_list, box.x, box.y,
                            box.width, box.height);
    set_label_text(label, text);
    if (toolkit_theme != nullptr) label.selectionColor = toolkit_theme->colors[slotSurface];
    return label;
}

Button make_button_at(MainWindow& m, const LayoutBox& box, const char* caption) {
    Button button = makeButton(m.display, m.screen, m.window, m.gc, &m.style_list, box.x, box.y,
                               box.width, box.height);
    button.base.text = caption;
    return button;
}

// Clears the whole window but the list, which fills its own rectangle first
// thing: the server need not paint two thirds of the window twice. A width
// or height of 0 clears to the window's edge. The frame's record learns the
// cleared background; the list's rectangle still holds the last frame.
void clear_window_around_list(const MainWindow& m) {
    const DrawTarget t{m.display, m.window, m.gc};
    if (!m.list_view || !m.list_view->base.visible) {
        clearArea(t, 0, 0, 0, 0, m.background);
        return;
    }
    const Widget& list = m.list_view->base;
    const int left = std::max(list.left, 0), top = std::max(list.top, 0);
    const int right = std::max(list.right, left), bottom = std::max(list.bottom, top);
    if (top > 0) clearArea(t, 0, 0, 0, top, m.background);
    if (bottom > top) {
        if (left > 0) clearArea(t, 0, top, left, bottom - top, m.background);
        clearArea(t, right, top, 0, bottom - top, m.background);
    }
    clearArea(t, 0, bottom, 0, 0, m.background);
}

}  // namespace

MainWindow& main_window() {
    static MainWindow window;
    return window;
}

unsigned long window_background(Display* display, int screen, const Theme* theme) {
    if (theme == nullptr) return WhitePixel(display, screen);
    const Rgb bg = theme->colors[slotBackground];
    XColor color{};
    color.red = static_cast<unsigned short>(bg.red * 257);
    color.green = static_cast<unsigned short>(bg.green * 257);
    color.blue = static_cast<unsigned short>(bg.blue * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &color) == 0)
        return WhitePixel(display, screen);
    return color.pixel;
}

void set_label_text(Label& label, std::string_view text) {
    label.base.text.assign(text);
    label.selectionStart = -1;
    label.selectionEnd = -1;
}

std::vector<Widget*> focus_order(MainWindow& m) {
    std::vector<Widget*> order;
    if (m.top_entry) order.push_back(&m.top_entry->base);
    if (m.refresh_button) order.push_back(&m.refresh_button->base);
    if (m.example_button) order.push_back(&m.example_button->base);
    // The filter entry stands where it is shown: right of "Show example data".
    if (filter_shown(m)) order.push_back(&m.filter_entry->base);
    if (m.list_view) order.push_back(&m.list_view->base);
    return order;
}

bool filter_shown(const MainWindow& m) {
    return m.filter_entry && m.filter_label && m.filter_entry->base.visible;
}

void apply_layout(int width, int height) {
    MainWindow& m = main_window();
    if (width != m.width || height != m.height) m.resized = true;
    m.width = width;
    m.height = height;
    m.layout = main_layout(width, height, uiScale(), shown_columns());
    const MainLayout& l = m.layout;
    if (m.title_label) place(m.title_label->base, l.title);
    if (m.status_label) {
        place(m.status_label->base, l.status);
        m.status_label->fitRight = width;
    }
    if (m.list_view) {
        place(m.list_view->base, l.list);
        fit_process_columns();
    }
    if (m.top_label) place(m.top_label->base, l.top_label);
    if (m.top_entry) {
        place(m.top_entry->base, l.top_entry);
        ensureCaretVisible(*m.top_entry);
    }
    if (m.refresh_button) place(m.refresh_button->base, l.refresh);
    if (m.example_button) place(m.example_button->base, l.example);
    if (m.summary_label) place(m.summary_label->base, l.summary);
    if (m.filter_label) place(m.filter_label->base, l.filter_label);
    if (m.filter_entry) {
        place(m.filter_entry->base, l.filter_entry);
        ensureCaretVisible(*m.filter_entry);
    }
}

void fit_process_columns() {
    MainWindow& m = main_window();
    if (!m.list_view) return;
    const double scale = uiScale();
    XFontStruct* font = m.style_list.styles.empty() ? nullptr : m.style_list.styles[0].font;
    fit_list_columns(*m.list_view, shown_columns(), font,
                     m.layout.list.width - list_side_margin_at(scale), scale);
}

namespace {

// The style list with its one style "default" in the window's font at
// scale, the theme's colours over its own where a theme is selected.
void build_style_list(MainWindow& m, double scale) {
    StyleList& list = m.style_list;
    list.styles.clear();
    list.display = m.display;
    list.window = m.window;
    list.screen = m.screen;
    list.gc = m.gc;
    list.current = 0;
    const std::string font_name = scaledFontName(m.display, default_font_pixels, scale);
    addStyle(list, "default", theme_color_or(slotSurface, {225, 225, 225}),
             theme_color_or(slotBorder, {120, 120, 120}),
             theme_color_or(slotForeground, {60, 60, 60}),
             theme_color_or(slotForeground, {20, 20, 20}), scaled(default_radius),
             scaled(default_line_width),
             font_name.empty() ? default_font : font_name);
    // Without any font the list stays empty and the widgets use the blank style.
    selectStyle(list, "default");
}

// The list's colours: the theme's where one is selected; its unfocused
// selection from them, or from its own.
void colour_process_list(ListView& view, const Theme* theme) {
    if (theme != nullptr) {
        view.backgroundColor = theme->colors[slotSurface];
        const ListSelectionColors selection = list_selection_colors(*theme);
        view.selectionColor = selection.row;
        if (!(selection.text == theme->colors[slotForeground])) {
            view.selectionTextColor = selection.text;
            view.hasSelectionTextColor = true;
        }
        view.gridColor = theme->colors[slotBorder];
        view.disabledColor = theme->colors[slotForeground];
        view.inactiveSelectionColor =
            unfocused_selection_color(theme->colors[slotSurface], selection.row);
        const Rgb thumb = scroll_thumb_color(*theme);
        if (!(thumb == theme->colors[slotBorder])) {
            view.thumbColor = thumb;
            view.hasThumbColor = true;
        }
    }
    if (theme == nullptr)
        view.inactiveSelectionColor =
            unfocused_selection_color(view.backgroundColor, view.selectionColor);
    view.hasInactiveSelectionColor = true;
}

// The process list in its box with the columns of process_columns; it holds
// the keys at start.
ListView make_process_list(MainWindow& m, const MainLayout& l, double scale) {
    ListView view = makeListView(m.display, m.screen, m.window, m.gc, &m.style_list, l.list.x,
                                 l.list.y, l.list.width, l.list.height);
    // The margin less the frame's padding on both sides.
    view.scrollBarWidth = list_side_margin_at(scale) - 2 * list_frame_pad(scale);
    view.headerHeight = list_header_height(scale);
    view.rowHeight = list_row_height(scale);
    set_list_columns(view, shown_columns(), l.command_width, scale);
    colour_process_list(view, toolkit_theme);
    // Asked for now, so that the first click is no round trip to the server.
    widgetPixel(view.base, view.inactiveSelectionColor);
    // The list holds the keys at start: its selected row shows it.
    view.base.focused = true;
    return view;
}

// The "Top:" entry, holding 10.
Entry make_top_entry(MainWindow& m, const LayoutBox& box) {
    Entry entry = makeEntry(m.display, m.screen, m.window, m.gc, &m.style_list, box.x, box.y,
                            box.width, box.height);
    // A count needs few digits; the limit keeps every draw of the entry short.
    entry.maxLength = top_entry_max_length;
    // Its selection shows only while it has the keys: Tab selects all of it.
    entry.hideSelectionUnfocused = true;
    setText(entry, std::to_string(default_top_n));
    entry.placeholder.clear();
    if (toolkit_theme != nullptr) entry.backgroundColor = toolkit_theme->colors[slotSurface];
    return entry;
}

// The filter's caption and entry, hidden until asked for.
void build_filter(MainWindow& m, const MainLayout& l) {
    Label filter_label = make_label_at(m, l.filter_label, "Filter:");
    filter_label.base.visible = false;
    m.filter_label = std::move(filter_label);
    Entry filter = makeEntry(m.display, m.screen, m.window, m.gc, &m.style_list, l.filter_entry.x,
                             l.filter_entry.y, l.filter_entry.width, l.filter_entry.height);
    filter.maxLength = filter_entry_max_length;
    setText(filter, "");
    filter.placeholder.clear();
    filter.base.visible = false;
    if (toolkit_theme != nullptr) filter.backgroundColor = toolkit_theme->colors[slotSurface];
    // Every key filters the last snapshot again; none takes a new one.
    filter.onChanged = [] { set_filter_text(main_window().filter_entry->base.text); };
    m.filter_entry = std::move(filter);
}

}  // namespace

void build_main_window() {
    MainWindow& m = main_window();
    const double scale = uiScale();
    m.layout = main_layout(m.width, m.height, scale, shown_columns());
    const MainLayout& l = m.layout;
    build_style_list(m, scale);
    m.title_label = make_label_at(m, l.title, "graytop -- longest-running processes");
    m.status_label = make_label_at(m, l.status, "taking live snapshot...");
    // A long status line ends in "..." at the window's edge.
    m.status_label->fitRight = m.width;
    m.list_view = make_process_list(m, l, scale);
    fit_process_columns();
    m.top_label = make_label_at(m, l.top_label, "Top:");
    m.top_entry = make_top_entry(m, l.top_entry);
    m.refresh_button = make_button_at(m, l.refresh, "Refresh");
    m.example_button = make_button_at(m, l.example, "Show example data");
    m.summary_label = make_label_at(m, l.summary, "");
    build_filter(m, l);
    // The looks name the styles, not their colours and fonts, which were
    // built again (for a new scale or theme): nothing drawn before is known.
    m.drawn_look = FrameLook{};
}

namespace {

// How far beyond its box a widget can paint: a soft box's shadow, or the
// one pixel of the focused entry's wider outline.
int widget_reach() {
    if (!roundedActive()) return 2;
    const RoundedLook& look = roundedLook();
    return scaled(std::abs(look.shadowOffset) + look.shadowBlur + 2);
}

LayoutBox widened(const LayoutBox& b, int by) {
    return {b.x - by, b.y - by, b.width + 2 * by, b.height + 2 * by};
}

LayoutBox box_of(const Widget& w) { return {w.left, w.top, widgetWidth(w), widgetHeight(w)}; }

// A label's text is not cut to its box: a long one's ink runs on along its
// row to the window's edge.
LayoutBox label_row(const MainWindow& m, const LayoutBox& b) {
    return {0, b.y, m.width, b.height};
}

bool meets(const LayoutBox& a, const LayoutBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Whether a widget, with all it may paint around its box, reaches into one
// of the boxes a partial frame draws; a full frame draws every widget.
bool reaches(const Widget& w, const std::vector<LayoutBox>* clip) {
    if (clip == nullptr) return true;
    const LayoutBox around = widened(box_of(w), widget_reach());
    return std::any_of(clip->begin(), clip->end(),
                       [&](const LayoutBox& b) { return meets(around, b); });
}
// The list paints inside its box but for its header cells' shadows.
bool reaches(const ListView& list, const std::vector<LayoutBox>* clip) {
    if (clip == nullptr) return true;
    const Widget& w = list.base;
    const LayoutBox header =
        widened({w.left, w.top, widgetWidth(w), list.headerHeight + 1}, widget_reach());
    return std::any_of(clip->begin(), clip->end(), [&](const LayoutBox& b) {
        return meets(box_of(w), b) || meets(header, b);
    });
}

// The frame's paint: in full, or clipped to the boxes.
void begin_frame(MainWindow& m, const std::vector<LayoutBox>* clip) {
    m.frame_first_request = NextRequest(m.display);
    if (clip == nullptr) {
        beginFramePaint(m.window);
        return;
    }
    std::vector<XRectangle> rectangles;
    for (const LayoutBox& b : *clip)
        rectangles.push_back({short(b.x), short(b.y), static_cast<unsigned short>(b.width),
                              static_cast<unsigned short>(b.height)});
    beginPartialFramePaint(m.window, std::move(rectangles));
}

// What the frame clears before the widgets draw.
void clear_under_widgets(MainWindow& m) {
    if (m.resized) {
        clearArea({m.display, m.window, m.gc}, 0, 0, 0, 0, m.background);
        return;
    }
    if (roundedActive()) {
        // Soft boxes blend their shadows and corners over what the window
        // shows; over the last frame they would darken at every frame.
        clear_window_around_list(m);
        return;
    }
    // The places whose text can become shorter: labels paint no
    // background of their own.
    // The entry's one pixel beyond its box: the focused entry's wider
    // outline reaches that far, and must go when the focus does.
    const LayoutBox& e = m.layout.top_entry;
    const LayoutBox cleared_strips[] = {label_row(m, m.layout.status),
                                        label_row(m, m.layout.summary),
                                        {e.x - 1, e.y - 1, e.width + 2, e.height + 2}};
    for (const LayoutBox& strip : cleared_strips)
        clearArea({m.display, m.window, m.gc}, strip.x, strip.y, strip.width, strip.height,
                  m.background);
    // The filter's strip only while it is shown or was: a window that
    // never showed it draws the frame it always drew.
    if (m.filter_drawn || filter_shown(m)) {
        // One pixel beyond the boxes, as for "Top:".
        const LayoutBox& l = m.layout.filter_label;
        const LayoutBox& f = m.layout.filter_entry;
        clearArea({m.display, m.window, m.gc}, l.x - 1, l.y - 1, f.x + f.width - l.x + 2,
                  l.height + 2, m.background);
    }
}

// Every widget in layout order that reaches into the clip.
void draw_widgets(MainWindow& m, const std::vector<LayoutBox>* clip) {
    auto drawn = [clip](auto& widget) {
        if (!widget) return;
        if constexpr (std::is_same_v<std::decay_t<decltype(*widget)>, ListView>) {
            if (reaches(*widget, clip)) draw(*widget);
        } else if (reaches(widget->base, clip)) {
            draw(*widget);
        }
    };
    drawn(m.title_label);
    drawn(m.status_label);
    drawn(m.list_view);
    drawn(m.top_label);
    drawn(m.top_entry);
    drawn(m.refresh_button);
    drawn(m.example_button);
    drawn(m.summary_label);
    m.filter_drawn = filter_shown(m);
    if (m.filter_drawn) {
        drawn(m.filter_label);
        drawn(m.filter_entry);
    }
}

// The boxes a frame must draw to go from the look drawn to now; false when
// only the full frame can.
bool changed_boxes(const MainWindow& m, const FrameLook& drawn, const FrameLook& now,
                   std::vector<LayoutBox>& boxes) {
    if (!drawn.valid || !now.valid || drawn.fixed != now.fixed) return false;
    const int reach = widget_reach();
    // A button's state, text and focus change its face, its edge's pixel
    // and its focus frame: the shadow of its shape stays what it was.
    if (drawn.refresh != now.refresh) boxes.push_back(widened(box_of(m.refresh_button->base), 1));
    if (drawn.example != now.example) boxes.push_back(widened(box_of(m.example_button->base), 1));
    // A label's row and the pixel around it, as the flat frame clears it.
    for (auto [before, after, label] :
         {std::tuple{&drawn.status, &now.status, &*m.status_label},
          std::tuple{&drawn.summary, &now.summary, &*m.summary_label}})
        if (*before != *after) boxes.push_back(widened(label_row(m, box_of(label->base)), 1));
    const ListView& list = *m.list_view;
    if (drawn.list != now.list || drawn.list_rows.size() != now.list_rows.size()) {
        boxes.push_back(widened(box_of(list.base), reach));
    } else {
        // A snapshot changes few cells of a row (its age mostly): only
        // they are drawn again, the scroll bar over the last one's end with it.
        for (size_t k = 0; k < now.list_rows.size(); ++k) {
            const std::vector<std::string>& before = drawn.list_rows[k];
            const std::vector<std::string>& after = now.list_rows[k];
            if (before == after) continue;
            if (before.size() != after.size()) {
                const RowBox r = reportRowBox(list, int(k));
                boxes.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
                continue;
            }
            for (size_t i = 0; i < after.size(); ++i) {
                if (before[i] == after[i]) continue;
                const RowBox r = reportCellBox(list, int(k), int(i));
                boxes.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
            }
        }
    }
    // Within the window: the clip rectangles take 16-bit places.
    for (LayoutBox& b : boxes) {
        const int left = std::max(b.x, 0), top = std::max(b.y, 0);
        const int right = std::min(b.x + b.width, m.width);
        const int bottom = std::min(b.y + b.height, m.height);
        b = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    }
    std::erase_if(boxes, [](const LayoutBox& b) { return b.width == 0 || b.height == 0; });
    return true;
}

// The frame, whole or (clip) only inside the given boxes: the same clears
// and the same widgets in the same order, so that its pixels there are the
// full frame's.
void draw_frame(MainWindow& m, const std::vector<LayoutBox>* clip, FrameLook look) {
    // A full frame differs from the last one only in the boxes of what looks
    // different, as a partial frame would draw them: the snapshot, which
    // holds the last frame, takes those alone.
    std::vector<LayoutBox> changed;
    const bool changes_known =
        clip == nullptr && !m.resized && changed_boxes(m, m.drawn_look, look, changed);
    begin_frame(m, clip);
    clear_under_widgets(m);
    draw_widgets(m, clip);
    m.resized = false;
    endFramePaint();
    XFlush(m.display);
    if (clip == nullptr && !changes_known) {
        snapshotWindow(m.display, m.window);
    } else {
        std::vector<XRectangle> areas;
        for (const LayoutBox& b : clip != nullptr ? *clip : changed)
            areas.push_back({short(b.x), short(b.y), static_cast<unsigned short>(b.width),
                             static_cast<unsigned short>(b.height)});
        snapshotWindowAreas(m.display, m.window, areas);
    }
    m.frame_snapshot_request = NextRequest(m.display) - 1;
    m.drawn_look = std::move(look);
    ++m.frames_drawn;
}

}  // namespace

FrameLook frame_look(const MainWindow& m) {
    FrameLook look;
    if (!m.title_label || !m.status_label || !m.list_view || !m.top_label || !m.top_entry ||
        !m.refresh_button || !m.example_button || !m.summary_label)
        return look;
    look.valid = true;
    std::string& fixed = look.fixed;
    fixed = std::to_string(m.width) + "x" + std::to_string(m.height) + ";" +
            std::to_string(roundedActive()) + ";" + std::to_string(m.background.value_or(~0ul)) +
            ";" + std::to_string(filter_shown(m)) + ";";
    fixed += label_look(*m.title_label);
    fixed += label_look(*m.top_label);
    fixed += entry_look(*m.top_entry);
    if (m.filter_label) fixed += label_look(*m.filter_label);
    if (m.filter_entry) fixed += entry_look(*m.filter_entry);
    look.status = label_look(*m.status_label);
    look.summary = label_look(*m.summary_label);
    look.refresh = button_look(*m.refresh_button);
    look.example = button_look(*m.example_button);
    look.list = list_look(*m.list_view);
    look.list_rows = list_rows_look(*m.list_view);
    return look;
}

void redraw_all() {
    MainWindow& m = main_window();
    if (m.display == nullptr) return;
    draw_frame(m, nullptr, frame_look(m));
}

void redraw_changed() {
    MainWindow& m = main_window();
    if (m.display == nullptr) return;
    FrameLook now = frame_look(m);
    std::vector<LayoutBox> boxes;
    const bool partial = !m.resized && changed_boxes(m, m.drawn_look, now, boxes);
    draw_frame(m, partial ? &boxes : nullptr, std::move(now));
}
