#include "app/process_windows.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "app/main_window.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/frame_paint.h"
#include "toolkit/primitives.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "base/utf8.h"

namespace {

// The sizes at scale 1: the windows take them at the main window's scale,
// and never less than the text in the window's font needs.
constexpr int margin_1x = 20;
constexpr int top_margin_1x = 16;
constexpr int line_height_1x = 20;
constexpr int button_height_1x = 34;
constexpr int button_gap_1x = 10;
constexpr int text_room_1x = 8;      // a line keeps this clear of its label's ends
constexpr int caption_room_1x = 8;   // and a caption of its button's insets
constexpr int caption_lead_1x = 12;  // a button is this much higher than a line
constexpr int details_width_1x = 640;
constexpr int confirm_min_width_1x = 420;
constexpr int confirm_most_width_1x = 900;
constexpr size_t command_line_most_lines = 12;
constexpr size_t question_most_lines = 4;

const char* const details_captions[] = {"End process",
                                        "Kill process",
                                        "End process and its children",
                                        "Kill process and its children",
                                        "Copy command line",
                                        "Close"};
constexpr int details_button_widths_1x[] = {120, 120, 230, 230, 170, 90};
constexpr size_t ancestry_most_lines = 3;
constexpr size_t state_meaning_most_lines = 2;
constexpr int act_width_1x = 130, cancel_width_1x = 100;

XFontStruct* window_font() { return lookupStyle(main_window().style_list, "").font; }

unsigned long dialog_background() {
    const MainWindow& m = main_window();
    return m.background ? *m.background : WhitePixel(m.display, m.screen);
}

// The sizes of a window at the scale, with the font its text is drawn in.
struct Metrics {
    XFontStruct* font;
    int margin, top, line, button_height, gap;
    int text_room;  // what a label takes beside its lines: its insets, at the least text_room_1x
};

Metrics metrics() {
    Metrics m{};
    m.font = window_font();
    m.margin = scaled(margin_1x);
    m.top = scaled(top_margin_1x);
    m.line = std::max(scaled(line_height_1x), labelLineHeight(m.font));
    m.button_height =
        std::max(scaled(button_height_1x), labelLineHeight(m.font) + scaled(caption_lead_1x));
    m.gap = scaled(button_gap_1x);
    m.text_room = std::max(scaled(text_room_1x), 2 * textInset(m.font));
    return m;
}

// The width a window of width gives each line of its text.
int text_width(const Metrics& m, int width) { return width - 2 * m.margin - m.text_room; }

int button_width(const Metrics& m, const char* caption, int width_1x) {
    return std::max(scaled(width_1x),
                    textWidth(m.font, caption) + 2 * textInset(m.font) + scaled(caption_room_1x));
}

// One part of the text as lines of at most width pixels.
void append_lines(XFontStruct* font, const ProcessWindowText& t, int width,
                  std::vector<std::string>& lines) {
    if (!t.wrapped) {
        lines.push_back(t.heading + t.text);
        return;
    }
    const std::vector<std::string> wrapped =
        wrap_text(font, t.text, width - textWidth(font, t.heading), t.most_lines);
    for (size_t i = 0; i < wrapped.size(); ++i)
        lines.push_back((i == 0 ? t.heading : std::string(t.heading.size(), ' ')) + wrapped[i]);
}

std::vector<std::string> window_lines(const ProcessWindow& w, const Metrics& m, int width) {
    std::vector<std::string> lines;
    for (const ProcessWindowText& t : w.text)
        append_lines(m.font, t, text_width(m, width), lines);
    return lines;
}

// The labels of the lines, one a row from the top margin down.
void place_labels(ProcessWindow& w, const std::vector<std::string>& lines, const Metrics& m) {
    MainWindow& main = main_window();
    w.labels.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        Label label =
            makeLabel(main.display, main.screen, w.dialog.window, main.gc, &main.style_list,
                      m.margin, m.top + int(i) * m.line, w.width - 2 * m.margin, m.line);
        // What a process chose is shown as it is: no '&' is taken as a marker.
        label.mnemonics = false;
        set_label_text(label, lines[i]);
        w.labels.push_back(std::move(label));
    }
}

bool in_lower_row(const ProcessWindow& w, size_t i) {
    return int(i) >= w.lower_first && int(i) < w.lower_first + w.lower_count;
}

// The buttons on their row at y: from the left margin on, the last
// right_buttons of them ending at the right margin; a lower row's under it
// from the left margin.
void place_buttons(ProcessWindow& w, int y, const Metrics& m) {
    const size_t first_right = w.buttons.size() - size_t(w.right_buttons);
    int right_width = 0;
    for (size_t i = first_right; i < w.buttons.size(); ++i)
        right_width += widgetWidth(w.buttons[i].base) + (i > first_right ? m.gap : 0);
    int x = m.margin, lower_x = m.margin;
    const int lower_y = y + m.button_height + m.gap;
    for (size_t i = 0; i < w.buttons.size(); ++i) {
        if (i == first_right) x = w.width - m.margin - right_width;
        Widget& b = w.buttons[i].base;
        const bool lower = in_lower_row(w, i);
        int& at = lower ? lower_x : x;
        const int width = widgetWidth(b);
        b.left = at;
        b.top = lower ? lower_y : y;
        b.right = at + width;
        b.bottom = b.top + m.button_height;
        at += width + m.gap;
    }
}

// The height of the buttons' rows.
int buttons_height(const ProcessWindow& w, const Metrics& m) {
    return w.lower_count > 0 ? 2 * m.button_height + m.gap : m.button_height;
}

// Labels and buttons at width x height: the buttons under the text, and at
// the bottom margin of a window taller than that.
void lay_out(ProcessWindow& w, int width, int height) {
    const Metrics m = metrics();
    w.width = width;
    w.height = height;
    const std::vector<std::string> lines = window_lines(w, m, width);
    place_labels(w, lines, m);
    const int under_text = m.top + int(lines.size()) * m.line + m.top;
    place_buttons(w, std::max(under_text, height - m.top - buttons_height(w, m)), m);
}

// The window of width for w.text, as high as its lines and the buttons' row
// take, before the buttons are added.
bool open_sized(const char* title, int width, Window owner, ProcessWindow& w) {
    MainWindow& main = main_window();
    const Metrics m = metrics();
    const size_t lines = window_lines(w, m, width).size();
    DialogSpec spec;
    spec.title = title;
    spec.res_name = "graytop";
    spec.res_class = "Graytop";
    spec.width = width;
    spec.height = m.top + int(lines) * m.line + m.top + buttons_height(w, m) + m.top;
    spec.background = dialog_background();
    if (!open_dialog_window(main.display, owner, spec, w.dialog)) return false;
    w.width = spec.width;
    w.height = spec.height;
    return true;
}

void add_button(ProcessWindow& w, int width, const char* caption, bool sensitive) {
    MainWindow& m = main_window();
    Button button = makeButton(m.display, m.screen, w.dialog.window, m.gc, &m.style_list, 0, 0,
                               width, metrics().button_height);
    button.base.text = caption;
    button.base.sensitive = sensitive;
    // Activated by the pointer or by a key, as every button is: the window
    // hands the index to its owner once it is done with the event.
    button.onClick = [&w, index = int(w.buttons.size())] { w.chosen = index; };
    w.buttons.push_back(std::move(button));
}

void show_focus(ProcessWindow& w) {
    for (size_t i = 0; i < w.buttons.size(); ++i) w.buttons[i].base.focused = int(i) == w.focused;
}

// The buttons are in: the window is laid out, focused holds the focus.
void finish_opening(ProcessWindow& w, int focused, ProcessWindowChoice on_choose) {
    lay_out(w, w.width, w.height);
    w.focused = focused;
    show_focus(w);
    w.on_choose = std::move(on_choose);
}

// Tab and Shift+Tab: the next button that can be pressed, round the ends.
void move_focus(ProcessWindow& w, int step) {
    const int n = int(w.buttons.size());
    for (int i = 1; i <= n; ++i) {
        // The extra + n keeps the index in range when stepping back: from 0 with step -1 and four
        // buttons, -1 % 4 is -1, and adding 4 gives 3. The loop runs up to i == n, which is the
        // focused button itself, so when no button can be pressed the focus stays where it is.
        const int at = ((w.focused + step * i) % n + n) % n;
        if (w.buttons[size_t(at)].base.sensitive) {
            w.focused = at;
            break;
        }
    }
    show_focus(w);
}

ProcessWindowEvent on_key(ProcessWindow& w, XKeyEvent& event) {
    char typed[16];
    KeySym keysym = NoSymbol;
    XLookupString(&event, typed, sizeof typed, &keysym, nullptr);
    switch (keysym) {
        case XK_Escape: return ProcessWindowEvent::close;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            move_focus(w, keysym == XK_ISO_Left_Tab || (event.state & ShiftMask) ? -1 : 1);
            draw_process_window(w);
            return ProcessWindowEvent::handled;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space: {
            if (w.focused < 0 || size_t(w.focused) >= w.buttons.size()) break;
            Button& button = w.buttons[size_t(w.focused)];
            if (button.base.sensitive) activate(button);
            break;
        }
        default: break;
    }
    return ProcessWindowEvent::handled;
}

Time event_time(const XEvent& event) {
    switch (event.type) {
        case KeyPress:
        case KeyRelease: return event.xkey.time;
        case ButtonPress:
        case ButtonRelease: return event.xbutton.time;
        default: return CurrentTime;
    }
}

// The events of w's own window.
ProcessWindowEvent window_event(ProcessWindow& w, XEvent& event) {
    MainWindow& m = main_window();
    switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) draw_process_window(w);
            return ProcessWindowEvent::handled;
        case ConfigureNotify: {
            const XConfigureEvent& c = event.xconfigure;
            if (c.width == w.width && c.height == w.height) return ProcessWindowEvent::handled;
            lay_out(w, c.width, c.height);
            draw_process_window(w);
            return ProcessWindowEvent::handled;
        }
        case MapNotify:
            // Without a window manager nothing else gives the new window the keys.
            XSetInputFocus(m.display, w.dialog.window, RevertToParent, CurrentTime);
            return ProcessWindowEvent::handled;
        case DestroyNotify:
            // Gone from outside: nothing is left to destroy.
            w.dialog.window = None;
            return ProcessWindowEvent::close;
        case ClientMessage:
            return is_dialog_close_request(m.display, event, w.dialog)
                       ? ProcessWindowEvent::close
                       : ProcessWindowEvent::handled;
        case KeyPress: return on_key(w, event.xkey);
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            for (size_t i = 0; i < w.buttons.size(); ++i) {
                if (!handlePress(w.buttons[i], b.x, b.y, int(b.button))) continue;
                w.focused = int(i);
                show_focus(w);
                draw_process_window(w);
                break;
            }
            return ProcessWindowEvent::handled;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            bool changed = false;
            for (Button& button : w.buttons)
                changed = handleRelease(button, b.x, b.y, int(b.button)) || changed;
            // A chosen button's owner acts: the window is not drawn again first.
            if (changed && w.chosen < 0) draw_process_window(w);
            return ProcessWindowEvent::handled;
        }
        default: return ProcessWindowEvent::handled;
    }
}

std::string field(const char* name, const std::string& value) {
    return std::string(name) + ": " + value;
}

}  // namespace

std::vector<std::string> wrap_text(XFontStruct* font, std::string_view text, int width,
                                   size_t max_lines) {
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty() && lines.size() < max_lines) {
        // The longest run of whole characters that fits, and its last space.
        size_t fit = 0, last_space = std::string_view::npos;
        for (size_t at = 0; at < rest.size();) {
            const size_t next = at + decodeUtf8(rest, at).length;
            // The first character is taken even when it is wider than the line. Without the fit >
            // 0 test a very small width would cut nothing and the outer loop would not move on.
            if (textWidth(font, rest.substr(0, next)) > width && fit > 0) break;
            if (rest[at] == ' ') last_space = at;
            fit = next;
            at = next;
        }
        size_t cut = fit;
        // Breaks at the last space only when text is left over. In "ab cd ef" with room for 7
        // characters, fit is 7 and the last space is at 5, so the line is "ab cd" and, with the
        // space dropped, "ef" starts the next. A space at 0 is no break, since cutting there would
        // give an empty line and no progress.
        if (fit < rest.size() && last_space != std::string_view::npos && last_space > 0)
            cut = last_space;
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    // Text is left here only when max_lines stopped the loop. Spaces were already dropped after
    // each cut, so trailing blanks alone do not bring the dots.
    if (!rest.empty() && !lines.empty()) {
        std::string& last = lines.back();
        while (!last.empty() && textWidth(font, last + "...") > width) {
            // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so that a
            // whole character goes each time and the line stays valid UTF-8.
            size_t start = last.size() - 1;
            while (start > 0 && (static_cast<unsigned char>(last[start]) & 0xC0) == 0x80) --start;
            last.resize(start);
        }
        last += "...";
    }
    // Empty text still gives one empty line, so details_lines can show its heading with nothing
    // behind it.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

namespace {

// The fields as "name: value", what the state means under its line, the
// ancestry and the command line wrapped under their headings.
std::vector<ProcessWindowText> details_text(const ProcessDetails& d) {
    std::string parent = std::to_string(d.parent_pid);
    if (!d.parent_name.empty()) parent += " (" + d.parent_name + ")";
    std::vector<ProcessWindowText> text;
    auto lines = [&text](std::initializer_list<std::string> fields) {
        for (const std::string& line : fields) text.push_back({line, "", false, 1});
    };
    lines({field("PID", std::to_string(d.pid)), field("Parent", parent)});
    text.push_back({d.ancestry, "Ancestry: ", true, ancestry_most_lines});
    lines({field("Children", std::to_string(d.children)),
           field("User", d.user_name + " (uid " + std::to_string(d.uid) + ")"),
           field("State", d.state_text)});
    if (!d.state_meaning.empty())
        text.push_back({d.state_meaning, "       ", true, state_meaning_most_lines});
    lines({field("Started", d.started), field("Age", d.age_text),
           field("CPU time", d.cpu_text + " (user + system)"),
           field("Memory", d.resident_text + " resident"),
           field("Threads", std::to_string(d.threads)), field("Nice", std::to_string(d.nice)),
           field("Unit", d.unit), field("Executable", d.executable),
           field("Working folder", d.working_dir)});
    text.push_back({d.command_line, "Command line: ", true, command_line_most_lines});
    return text;
}

}  // namespace

std::vector<std::string> details_lines(const ProcessDetails& d, int width) {
    std::vector<std::string> lines;
    for (const ProcessWindowText& t : details_text(d))
        append_lines(window_font(), t, width, lines);
    return lines;
}

bool open_details_window(const ProcessDetails& details, bool signals_greyed, Window owner,
                         ProcessWindow& w, ProcessWindowChoice on_choose, std::string_view note,
                         bool family_greyed) {
    const Metrics m = metrics();
    w = ProcessWindow{};
    w.text = details_text(details);
    if (!note.empty()) w.text.push_back({std::string(note), "", false, 1});
    w.lower_first = details_end_family;
    w.lower_count = 2;
    int widths[details_buttons];
    for (int i = 0; i < details_buttons; ++i)
        widths[i] = button_width(m, details_captions[i], details_button_widths_1x[i]);
    // "Close" stands apart at the right edge: at least a gap more.
    const int upper = 2 * m.margin + 3 * m.gap + widths[details_end] + widths[details_kill] +
                      widths[details_copy_command_line] + widths[details_close];
    const int lower =
        2 * m.margin + m.gap + widths[details_end_family] + widths[details_kill_family];
    const std::string title = "graytop - process " + std::to_string(details.pid);
    const int width = std::max({scaled(details_width_1x), upper, lower});
    if (!open_sized(title.c_str(), width, owner, w)) return false;
    for (int i = 0; i < details_buttons; ++i) {
        const bool greyed = i == details_end || i == details_kill ? signals_greyed
                            : i == details_end_family || i == details_kill_family
                                ? signals_greyed || family_greyed
                                : false;
        add_button(w, widths[i], details_captions[i], !greyed);
    }
    w.right_buttons = 1;
    finish_opening(w, details_close, std::move(on_choose));
    return true;
}

bool open_confirm_window(std::string_view question, const char* act_caption, const char* title,
                         Window owner, ProcessWindow& w, ProcessWindowChoice on_choose,
                         std::string_view note) {
    const Metrics m = metrics();
    w = ProcessWindow{};
    w.text.push_back({std::string(question), "", true, question_most_lines});
    if (!note.empty()) w.text.push_back({std::string(note), "", true, question_most_lines});
    const int act = button_width(m, act_caption, act_width_1x);
    const int cancel = button_width(m, "Cancel", cancel_width_1x);
    const int needed =
        std::max(textWidth(m.font, question), textWidth(m.font, note)) + m.text_room + 2 * m.margin;
    // Never wider than the screen: a longer question wraps instead.
    const MainWindow& main = main_window();
    const int most = std::max(
        scaled(confirm_min_width_1x),
        std::min(scaled(confirm_most_width_1x), DisplayWidth(main.display, main.screen)));
    const int width = std::max(std::clamp(needed, scaled(confirm_min_width_1x), most),
                               2 * m.margin + act + m.gap + cancel);
    if (!open_sized(title, width, owner, w)) return false;
    add_button(w, act, act_caption, true);
    add_button(w, cancel, "Cancel", true);
    w.right_buttons = 2;
    finish_opening(w, confirm_cancel, std::move(on_choose));
    return true;
}

ProcessWindowEvent handle_process_window_event(ProcessWindow& w, XEvent& event) {
    if (w.dialog.window == None || event.xany.window != w.dialog.window)
        return ProcessWindowEvent::not_its;
    w.chosen = -1;
    const ProcessWindowEvent outcome = window_event(w, event);
    if (w.chosen < 0) return outcome;
    const int button = std::exchange(w.chosen, -1);
    // A copy: the owner may close the window, and the callback with it.
    const ProcessWindowChoice on_choose = w.on_choose;
    if (on_choose) on_choose(button, event_time(event));
    return ProcessWindowEvent::handled;
}

void draw_process_window(ProcessWindow& w) {
    if (w.dialog.window == None) return;
    MainWindow& m = main_window();
    beginFramePaint(w.dialog.window);
    clearArea({m.display, w.dialog.window, m.gc}, 0, 0, 0, 0, dialog_background());
    for (Label& label : w.labels) draw(label);
    for (Button& button : w.buttons) draw(button);
    endFramePaint();
    XFlush(m.display);
}

void close_process_window(ProcessWindow& w, Window focus_to) {
    MainWindow& m = main_window();
    // Noted before the record is reset, which loses the handle.
    const bool had_window = w.dialog.window != None;
    close_dialog_window(m.display, w.dialog);
    w = ProcessWindow{};
    if (!had_window) return;
    // The keys go back where they were; the main window only while it is
    // viewable (a focus on an unmapped window is an error).
    const TrackedWindow& tracked = windowSnapshot().tracked;
    // PointerRoot counts as a target here too; the focus then follows the pointer and the main
    // window is not asked for.
    if (focus_to != None)
        XSetInputFocus(m.display, focus_to, RevertToParent, CurrentTime);
    else if (tracked.window == m.window && tracked.viewable)
        XSetInputFocus(m.display, m.window, RevertToParent, CurrentTime);
    XFlush(m.display);
}
