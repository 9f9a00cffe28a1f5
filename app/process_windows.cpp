#include "app/process_windows.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>

#include "app/main_window.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/frame_paint.h"
#include "toolkit/snapshot.h"
#include "base/utf8.h"

namespace {

constexpr int margin = 20;
constexpr int top_margin = 16;
constexpr int line_height = 20;
constexpr int button_height = 34;
constexpr int button_gap = 10;
constexpr int details_width = 640;
constexpr size_t command_line_most_lines = 12;
constexpr int confirm_min_width = 420;
constexpr int confirm_most_width = 900;

const char* const details_captions[] = {"End process", "Kill process", "Copy command line",
                                        "Close"};
constexpr int details_button_widths[] = {120, 120, 170, 90};

XFontStruct* window_font() { return lookupStyle(main_window().style_list, "").font; }

unsigned long dialog_background() {
    const MainWindow& m = main_window();
    return m.background ? *m.background : WhitePixel(m.display, m.screen);
}

// The window and its lines of text, before the buttons are added.
bool open_with_lines(const char* title, int width, const std::vector<std::string>& lines,
                     int buttons_row, Window owner, ProcessWindow& w) {
    MainWindow& m = main_window();
    w = ProcessWindow{};
    DialogSpec spec;
    spec.title = title;
    spec.res_name = "graytop";
    spec.res_class = "Graytop";
    spec.width = width;
    spec.height = buttons_row + button_height + top_margin;
    spec.background = dialog_background();
    if (!open_dialog_window(m.display, owner, spec, w.dialog)) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Label label =
            makeLabel(m.display, m.screen, w.dialog.window, m.gc, &m.style_list, margin,
                      top_margin + int(i) * line_height, width - 2 * margin, line_height);
        // What a process chose is shown as it is: no '&' is taken as a marker.
        label.mnemonics = false;
        set_label_text(label, lines[i]);
        w.labels.push_back(std::move(label));
    }
    return true;
}

void add_button(ProcessWindow& w, int x, int y, int width, const char* caption, bool sensitive) {
    MainWindow& m = main_window();
    Button button = makeButton(m.display, m.screen, w.dialog.window, m.gc, &m.style_list, x, y,
                               width, button_height);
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

// Tab and Shift+Tab: the next button that can be pressed, round the ends.
void move_focus(ProcessWindow& w, int step) {
    const int n = int(w.buttons.size());
    for (int i = 1; i <= n; ++i) {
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
            if (textWidth(font, rest.substr(0, next)) > width && fit > 0) break;
            if (rest[at] == ' ') last_space = at;
            fit = next;
            at = next;
        }
        size_t cut = fit;
        if (fit < rest.size() && last_space != std::string_view::npos && last_space > 0)
            cut = last_space;
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    if (!rest.empty() && !lines.empty()) {
        std::string& last = lines.back();
        while (!last.empty() && textWidth(font, last + "...") > width) {
            size_t start = last.size() - 1;
            while (start > 0 && (static_cast<unsigned char>(last[start]) & 0xC0) == 0x80) --start;
            last.resize(start);
        }
        last += "...";
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::vector<std::string> details_lines(const ProcessDetails& d, int width) {
    std::vector<std::string> lines;
    lines.push_back(field("PID", std::to_string(d.pid)));
    std::string parent = std::to_string(d.parent_pid);
    if (!d.parent_name.empty()) parent += " (" + d.parent_name + ")";
    lines.push_back(field("Parent", parent));
    lines.push_back(field("User", d.user_name + " (uid " + std::to_string(d.uid) + ")"));
    lines.push_back(field("State", d.state_text));
    lines.push_back(field("Started", d.started));
    lines.push_back(field("Age", d.age_text));
    lines.push_back(field("CPU time", d.cpu_text + " (user + system)"));
    lines.push_back(field("Memory", d.resident_text + " resident"));
    lines.push_back(field("Threads", std::to_string(d.threads)));
    lines.push_back(field("Nice", std::to_string(d.nice)));
    lines.push_back(field("Executable", d.executable));
    lines.push_back(field("Working folder", d.working_dir));
    const std::string heading = "Command line: ";
    XFontStruct* font = window_font();
    std::vector<std::string> wrapped = wrap_text(
        font, d.command_line, width - textWidth(font, heading), command_line_most_lines);
    for (size_t i = 0; i < wrapped.size(); ++i)
        lines.push_back((i == 0 ? heading : std::string(heading.size(), ' ')) + wrapped[i]);
    return lines;
}

bool open_details_window(const ProcessDetails& details, bool signals_greyed, Window owner,
                         ProcessWindow& w, ProcessWindowChoice on_choose, std::string_view note) {
    std::vector<std::string> lines = details_lines(details, details_width - 2 * margin - 8);
    if (!note.empty()) lines.emplace_back(note);
    const int buttons_row = top_margin + int(lines.size()) * line_height + top_margin;
    const std::string title = "graytop - process " + std::to_string(details.pid);
    if (!open_with_lines(title.c_str(), details_width, lines, buttons_row, owner, w))
        return false;
    int x = margin;
    for (int i = 0; i < 4; ++i) {
        // "Close" stands apart at the right edge.
        if (i == details_close) x = details_width - margin - details_button_widths[i];
        const bool signal = i == details_end || i == details_kill;
        add_button(w, x, buttons_row, details_button_widths[i], details_captions[i],
                   !(signal && signals_greyed));
        x += details_button_widths[i] + button_gap;
    }
    w.focused = details_close;
    show_focus(w);
    w.on_choose = std::move(on_choose);
    return true;
}

bool open_confirm_window(std::string_view question, const char* act_caption, Window owner,
                         ProcessWindow& w, ProcessWindowChoice on_choose) {
    XFontStruct* font = window_font();
    const int text_width = textWidth(font, question) + 8;
    const int width = std::clamp(text_width + 2 * margin, confirm_min_width, confirm_most_width);
    const std::vector<std::string> lines = wrap_text(font, question, width - 2 * margin - 8, 4);
    const int buttons_row = top_margin + int(lines.size()) * line_height + top_margin;
    if (!open_with_lines(act_caption, width, lines, buttons_row, owner, w)) return false;
    constexpr int act_width = 130, cancel_width = 100;
    const int cancel_x = width - margin - cancel_width;
    add_button(w, cancel_x - button_gap - act_width, buttons_row, act_width, act_caption, true);
    add_button(w, cancel_x, buttons_row, cancel_width, "Cancel", true);
    w.focused = confirm_cancel;
    show_focus(w);
    w.on_choose = std::move(on_choose);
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
    const bool had_window = w.dialog.window != None;
    close_dialog_window(m.display, w.dialog);
    w = ProcessWindow{};
    if (!had_window) return;
    // The keys go back where they were; the main window only while it is
    // viewable (a focus on an unmapped window is an error).
    const TrackedWindow& tracked = windowSnapshot().tracked;
    if (focus_to != None)
        XSetInputFocus(m.display, focus_to, RevertToParent, CurrentTime);
    else if (tracked.window == m.window && tracked.viewable)
        XSetInputFocus(m.display, m.window, RevertToParent, CurrentTime);
    XFlush(m.display);
}
