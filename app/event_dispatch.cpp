#include "app/event_dispatch.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.h"
#include "app/main_window.h"
#include "app/row_actions.h"
#include "shell/window_identity.h"
#include "shell/worker.h"
#include "toolkit/widgets/focus.h"
#include "toolkit/selection.h"
#include "toolkit/snapshot.h"
#include "toolkit/typed_text.h"

namespace {

// How long a selection's owner may take to answer a paste; the loop goes on
// meanwhile, and a late answer is dropped.
constexpr double paste_timeout_seconds = 2.0;

enum class KeyOutcome { ignored, redraw, close };

bool is_letter(KeySym keysym, KeySym lower) { return keysym == lower || keysym == lower - 0x20; }

// Asks selection's owner for its text, which goes into entry when it comes.
void request_paste(MainWindow& m, Entry& entry, Atom selection, Time time) {
    requestSelectionText(m.display, m.window, selection, time, paste_timeout_seconds, m.paste);
    m.paste_into = &entry;
}

std::string digits_of(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

// A selection's text arrived for entry. "Top:" takes only its digits.
bool paste_text(MainWindow& m, Entry& entry, std::string_view text) {
    if (m.top_entry && &entry == &*m.top_entry) return insertText(entry, digits_of(text));
    return insertText(entry, text);
}

// What a key types into "Top:": a count's keys as they always were, but of
// a text beyond ASCII (a keymap's letters, a compose sequence's, an input
// method's), as of a paste, only its digits.
std::string top_typed(std::string_view typed) {
    const bool ascii = std::all_of(typed.begin(), typed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(typed) : digits_of(typed);
}

// Escape closes what is open over the window, the question before the
// details window; with nothing open it does nothing.
bool close_what_is_open(MainWindow&) { return close_row_window(); }

// Tab and Shift+Tab: the focus to the next widget of the order; the entry
// comes with all its text selected, so typing replaces it.
bool move_focus(MainWindow& m, bool backward) {
    const std::vector<Widget*> order = focus_order(m);
    Widget* next = nextFocus(order, backward);
    if (next == nullptr || !setFocus(order, next)) return false;
    if (m.top_entry && next == &m.top_entry->base) {
        Entry& entry = *m.top_entry;
        entry.anchor = 0;
        entry.caret = int(entry.base.text.size());
        entry.caretVisible = true;
        ensureCaretVisible(entry);
    }
    return true;
}

// Ctrl+F, or "/" from the list: the filter entry is shown and given the
// focus with all its text selected.
bool open_filter(MainWindow& m) {
    show_filter_entry();
    Entry& entry = *m.filter_entry;
    setFocus(focus_order(m), &entry.base);
    entry.anchor = 0;
    entry.caret = int(entry.base.text.size());
    entry.caretVisible = true;
    ensureCaretVisible(entry);
    return true;
}

// An entry's own keys: it edits, and Ctrl+V and Shift+Insert paste.
bool entry_key(MainWindow& m, Entry& entry, const XKeyEvent& event, KeySym keysym,
               std::string_view typed) {
    if (handleKey(entry, keysym, typed)) return true;
    const bool ctrl = (event.state & ControlMask) != 0;
    const bool shift = (event.state & ShiftMask) != 0;
    if ((ctrl && is_letter(keysym, XK_v)) || (shift && keysym == XK_Insert))
        request_paste(m, entry, clipboardAtom(m.display), event.time);
    return false;  // a paste's text comes later, and its frame with it
}

// Return or Down in "Filter:": the list takes the keys at its first row;
// the filter stays shown and keeps its text.
bool filter_to_list(MainWindow& m) {
    if (!m.list_view) return false;
    ListView& list = *m.list_view;
    setFocus(focus_order(m), &list.base);
    if (list.rows.empty()) return true;
    selectRow(list, 0);
    return true;
}

// The list's keys: its row's actions, "/" for the filter, then its
// selection; PRIMARY stays whoever's it is (only a click takes it).
bool list_key(MainWindow& m, const XKeyEvent& event, KeySym keysym) {
    if (keysym == XK_slash && (event.state & ControlMask) == 0) return open_filter(m);
    if (row_action_key(event, keysym)) return true;
    return handleListKey(*m.list_view, keysym);
}

// The focused widget's own keys: an entry edits and pastes, a button takes
// Return and space, the list moves its selection and acts on its row.
bool focused_widget_key(MainWindow& m, const XKeyEvent& event, KeySym keysym,
                        std::string_view typed) {
    const Widget* focused = focusedWidget(focus_order(m));
    if (focused == nullptr) return false;
    if (focused == &m.top_entry->base)
        return entry_key(m, *m.top_entry, event, keysym, top_typed(typed));
    if (m.filter_entry && focused == &m.filter_entry->base) {
        if (keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_Down ||
            keysym == XK_KP_Down)
            return filter_to_list(m);
        // Escape clears and hides it, and the list has the keys again.
        if (keysym != XK_Escape) return entry_key(m, *m.filter_entry, event, keysym, typed);
        if (m.list_view) setFocus(focus_order(m), &m.list_view->base);
        hide_filter_entry();  // draws the frame, with the list focused
        return true;
    }
    if (focused == &m.refresh_button->base) return handleKey(*m.refresh_button, keysym);
    if (focused == &m.example_button->base) return handleKey(*m.example_button, keysym);
    if (m.list_view && focused == &m.list_view->base) return list_key(m, event, keysym);
    return false;
}

// The focused widget first; what it leaves are the window's keys.
KeyOutcome on_key(MainWindow& m, XKeyEvent& event) {
    std::string typed;
    const KeySym keysym = typedText(m.text_input, event, typed);
    if (focused_widget_key(m, event, keysym, typed)) return KeyOutcome::redraw;
    const bool ctrl = (event.state & ControlMask) != 0;
    const bool shift = (event.state & ShiftMask) != 0;
    bool redraw = false;
    if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab) {
        redraw = move_focus(m, keysym == XK_ISO_Left_Tab || shift);
    } else if (keysym == XK_F5 || (ctrl && is_letter(keysym, XK_r))) {
        // The snapshot draws its own frame.
        if (m.refresh_button->onClick) m.refresh_button->onClick();
        redraw = true;
    } else if (ctrl && is_letter(keysym, XK_f)) {
        redraw = open_filter(m);
    } else if (ctrl && is_letter(keysym, XK_q)) {
        return KeyOutcome::close;
    } else if (keysym == XK_Escape) {
        redraw = close_what_is_open(m);
    }
    return redraw ? KeyOutcome::redraw : KeyOutcome::ignored;
}

// F5 and Ctrl+Q in the details window: a live snapshot and the end of the
// run, as in the main window; its other keys are its own (ignored here).
EventOutcome details_window_key(MainWindow& m, XKeyEvent& event) {
    if (!details_window_open() || event.window != details_window()) return EventOutcome::ignored;
    KeySym keysym = NoSymbol;
    XLookupString(&event, nullptr, 0, &keysym, nullptr);
    if (keysym == XK_F5) {
        // The snapshot draws the main window's frame.
        if (m.refresh_button->onClick) m.refresh_button->onClick();
        return EventOutcome::redrawn;
    }
    const bool ctrl = (event.state & ControlMask) != 0;
    return ctrl && is_letter(keysym, XK_q) ? EventOutcome::close : EventOutcome::ignored;
}

// The input method's first: a dead key, or a step of a compose sequence, is
// its own until it gives the text. It is opened once the window is on the
// screen (its compose table takes milliseconds to read), before any key.
bool input_method_takes(MainWindow& m, XEvent& event) {
    const bool key = event.type == KeyPress || event.type == KeyRelease;
    if (!m.text_input.opened && (event.type == MapNotify || key) &&
        event.xany.window == m.window)
        openTextInput(event.xany.display, m.window, m.text_input);
    return key && m.text_input.context != nullptr && XFilterEvent(&event, None);
}

// A press gives the focus to what it hits and takes it from the rest; a
// press on nothing that takes the focus leaves it where it is.
bool on_press(MainWindow& m, const XButtonEvent& event) {
    const int x = event.x, y = event.y, button = int(event.button);
    const std::vector<Widget*> order = focus_order(m);
    for (Button* pressed : {&*m.refresh_button, &*m.example_button}) {
        if (!handlePress(*pressed, x, y, button)) continue;
        setFocus(order, &pressed->base);
        return true;
    }
    for (Entry* entry : {&*m.top_entry, m.filter_entry ? &*m.filter_entry : nullptr}) {
        if (entry == nullptr) continue;
        if (handlePress(*entry, x, y, button)) {
            setFocus(order, &entry->base);
            return true;
        }
        // The middle button pastes the primary selection where it points.
        if (button != Button2 || !canTakeFocus(entry->base) || !widgetContains(entry->base, x, y))
            continue;
        setFocus(order, &entry->base);
        entry->caret = entry->anchor = boundaryAt(*entry, x);
        entry->caretVisible = true;
        ensureCaretVisible(*entry);
        request_paste(m, *entry, XA_PRIMARY, event.time);
        return true;
    }
    if (!m.list_view) return false;
    ListView& list = *m.list_view;
    const Widget& w = list.base;
    const bool inside = x >= w.left && x < w.right && y >= w.top && y < w.bottom;
    // A click on a column's title sorts the rows by that column.
    const int header_column = button == Button1 ? listHeaderColumnAt(list, x, y) : -1;
    if (header_column >= 0) {
        sort_by_shown_column(header_column);
        return true;
    }
    const int row = listRowAt(list, x, y);
    bool changed = handleListPress(list, x, y, button);
    // The right button, as the left, gives the list the focus: its menu acts
    // on the row it selects.
    if (inside && (button == Button1 || button == Button3) && canTakeFocus(w))
        changed = setFocus(order, &list.base) || changed;
    if (inside && button == Button1 && row >= 0) own_primary_for_selection(event.time);
    // The right button opens the row's menu, a double click its details:
    // each draws its own frame first.
    if (inside && row_pressed(row, event.button, event.time, event.x_root, event.y_root))
        return true;
    return changed;
}

bool on_release(MainWindow& m, const XButtonEvent& event) {
    const int x = event.x, y = event.y, button = int(event.button);
    if (handleRelease(*m.refresh_button, x, y, button) ||
        handleRelease(*m.example_button, x, y, button))
        return true;
    if (button == Button1 && m.list_view) m.list_view->scrollDragging = false;
    if (button == Button1 && m.top_entry->dragging) {
        m.top_entry->dragging = false;
        return true;
    }
    if (button == Button1 && m.filter_entry && m.filter_entry->dragging) {
        m.filter_entry->dragging = false;
        return true;
    }
    return false;
}

// A new size moves the widgets and makes the snapshot stale; a move alone
// changes nothing that is drawn.
bool on_configure(MainWindow& m, const XConfigureEvent& event) {
    if (event.window != m.window) return false;
    if (event.width == m.width && event.height == m.height) return false;
    apply_layout(event.width, event.height);
    invalidateSnapshot();
    return true;
}

// While a drag runs the caret follows the pointer to the nearest boundary;
// the anchor stays where the press put it.
bool on_motion(MainWindow& m, const XMotionEvent& event) {
    return handleMotion(*m.top_entry, event.x) ||
           (m.filter_entry && handleMotion(*m.filter_entry, event.x)) ||
           (m.list_view && handleListMotion(*m.list_view, event.y));
}

EventOutcome on_expose(MainWindow& m, const XExposeEvent& e) {
    // Sent while the last frame was being drawn and copied: the area may
    // have been cleared after its drawing and before the copy, so the
    // snapshot may hold it blank.
    if (e.serial >= m.frame_first_request && e.serial < m.frame_snapshot_request)
        invalidateSnapshot();
    if (restoreExposed(m.display, m.window, e.x, e.y, e.width, e.height))
        return EventOutcome::handled;
    // What the window shows there is lost: only the full frame knows.
    redraw_all();
    return EventOutcome::redrawn;
}

// The window was not wholly visible when the snapshot was copied: that copy
// has holes, so the next Expose must draw in full. False for another
// drawable's.
bool on_graphics_expose(const XGraphicsExposeEvent& event) {
    if (event.drawable != windowSnapshot().pixmap) return false;
    invalidateSnapshot();
    return true;
}

EventOutcome on_client_message(MainWindow& m, const XClientMessageEvent& event, Atom wm_delete) {
    if (answer_wm_ping(m.display, event)) return EventOutcome::handled;
    // The worker wants a fresh frame before its capture.
    if (const long request = frame_request(event); request != 0) {
        redraw_all();
        note_frame_drawn(request);
        return EventOutcome::redrawn;
    }
    // Only the first data word is compared, not the message type.
    if (Atom(event.data.l[0]) == wm_delete) return EventOutcome::close;
    return EventOutcome::ignored;
}

// A selection's text for the entry that asked for it.
bool on_selection_notify(MainWindow& m, const XSelectionEvent& event) {
    std::string text;
    return pasteNotified(m.display, event, m.paste, text) == PasteOutcome::text &&
           m.paste_into != nullptr && paste_text(m, *m.paste_into, text);
}

}  // namespace

EventOutcome handle_event(XEvent& event, Atom wm_delete) {
    MainWindow& m = main_window();
    if (input_method_takes(m, event)) return EventOutcome::handled;
    // A new keymap (xdotool's own keysyms among them) before its keys are read.
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    // Map state and size come from the window's own events, not from a
    // question to the server at every frame.
    noteWindowEvent(event);
    if (!m.top_entry || !m.refresh_button || !m.example_button) return EventOutcome::ignored;
    if (event.type == KeyPress)
        if (const EventOutcome o = details_window_key(m, event.xkey); o != EventOutcome::ignored)
            return o;
    // The menu, the details window, the question and the selections first:
    // while the menu is open it holds the keys and the pointer.
    if (handle_row_action_event(event)) return EventOutcome::handled;
    const unsigned long frames_before = m.frames_drawn;
    bool redraw = false;
    switch (event.type) {
        case KeyPress:
            switch (on_key(m, event.xkey)) {
                case KeyOutcome::close: return EventOutcome::close;
                case KeyOutcome::redraw: redraw = true; break;
                case KeyOutcome::ignored: break;
            }
            break;
        case ButtonPress: redraw = on_press(m, event.xbutton); break;
        case ButtonRelease: redraw = on_release(m, event.xbutton); break;
        case MotionNotify: redraw = on_motion(m, event.xmotion); break;
        case Expose: return on_expose(m, event.xexpose);
        case GraphicsExpose:
            if (on_graphics_expose(event.xgraphicsexpose)) return EventOutcome::handled;
            break;
        case ClientMessage: return on_client_message(m, event.xclient, wm_delete);
        // VisibilityNotify: noted by the loop as it takes it.
        case DestroyNotify:
            // Destroyed from outside: end as the window manager's close does.
            if (event.xdestroywindow.window == m.window) return EventOutcome::close;
            break;
        case SelectionNotify: redraw = on_selection_notify(m, event.xselection); break;
        case ConfigureNotify: redraw = on_configure(m, event.xconfigure); break;
        default: break;  // KeyRelease, NoExpose, MapNotify...
    }
    if (!redraw) return EventOutcome::ignored;
    // An action run by the handling (a button's onClick) has presented its
    // own frame, which already shows the button released: one frame per
    // action. Else the frame draws only what changed.
    if (m.frames_drawn == frames_before) redraw_changed();
    return EventOutcome::redrawn;
}
