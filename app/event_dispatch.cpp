#include "app/event_dispatch.h"

#include <X11/Xutil.h>

#include "app/main_window.h"
#include "shell/window_identity.h"
#include "shell/worker.h"
#include "toolkit/snapshot.h"

namespace {

bool on_key(MainWindow& m, XKeyEvent& event) {
    char buffer[32];
    KeySym keysym = NoSymbol;
    const int n = XLookupString(&event, buffer, 31, &keysym, nullptr);
    buffer[n > 0 ? n : 0] = '\0';
    if (handleKey(*m.top_entry, keysym, buffer) || handleKey(*m.refresh_button, keysym) ||
        handleKey(*m.example_button, keysym))
        return true;
    // Keys no other widget takes move the list's selection.
    return m.list_view && handleListKey(*m.list_view, keysym);
}

bool on_press(MainWindow& m, const XButtonEvent& event) {
    const int x = event.x, y = event.y, button = int(event.button);
    if (handlePress(*m.refresh_button, x, y, button) ||
        handlePress(*m.example_button, x, y, button) || handlePress(*m.top_entry, x, y, button))
        return true;
    if (!m.list_view) return false;
    ListView& list = *m.list_view;
    const Widget& w = list.base;
    const bool inside = x >= w.left && x < w.right && y >= w.top && y < w.bottom;
    bool changed = handleListPress(list, x, y, button);
    // Button 1 in the list hands it the keys: the entry, which is offered
    // every key first, lets Home and End through again.
    if (inside && button == Button1 && m.top_entry->base.focused) {
        m.top_entry->base.focused = false;
        changed = true;
    }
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

}  // namespace

EventOutcome handle_event(XEvent& event, Atom wm_delete) {
    // Map state and size come from the window's own events, not from a
    // question to the server at every frame.
    noteWindowEvent(event);
    MainWindow& m = main_window();
    if (!m.top_entry || !m.refresh_button || !m.example_button) return EventOutcome::ignored;
    const unsigned long frames_before = m.frames_drawn;
    bool redraw = false;
    switch (event.type) {
        case KeyPress: redraw = on_key(m, event.xkey); break;
        case ButtonPress: redraw = on_press(m, event.xbutton); break;
        case ButtonRelease: redraw = on_release(m, event.xbutton); break;
        case MotionNotify:
            // While a drag runs the caret follows the pointer to the nearest
            // boundary; the anchor stays where the press put it.
            redraw = handleMotion(*m.top_entry, event.xmotion.x) ||
                     (m.list_view && handleListMotion(*m.list_view, event.xmotion.y));
            break;
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            // Sent while the last frame was being drawn and copied: the area
            // may have been cleared after its drawing and before the copy, so
            // the snapshot may hold it blank.
            if (e.serial >= m.frame_first_request && e.serial < m.frame_snapshot_request)
                invalidateSnapshot();
            if (restoreExposed(m.display, m.window, e.x, e.y, e.width, e.height))
                return EventOutcome::handled;
            redraw = true;
            break;
        }
        case GraphicsExpose:
            // The window was not wholly visible when the snapshot was copied:
            // that copy has holes, so the next Expose must draw in full.
            if (event.xgraphicsexpose.drawable == windowSnapshot().pixmap) {
                invalidateSnapshot();
                return EventOutcome::handled;
            }
            break;
        case ClientMessage: {
            if (answer_wm_ping(m.display, event.xclient)) return EventOutcome::handled;
            // The worker wants a fresh frame before its capture.
            if (const long request = frame_request(event.xclient); request != 0) {
                redraw_all();
                note_frame_drawn(request);
                return EventOutcome::redrawn;
            }
            // Only the first data word is compared, not the message type.
            if (Atom(event.xclient.data.l[0]) == wm_delete) return EventOutcome::close;
            break;
        }
        case VisibilityNotify:
            if (event.xvisibility.window == m.window)
                note_window_visibility(event.xvisibility.state);
            break;
        case DestroyNotify:
            // Destroyed from outside: end as the window manager's close does.
            if (event.xdestroywindow.window == m.window) return EventOutcome::close;
            break;
        case ConfigureNotify: redraw = on_configure(m, event.xconfigure); break;
        default: break;  // KeyRelease, NoExpose, MapNotify...
    }
    if (!redraw) return EventOutcome::ignored;
    // An action run by the handling (a button's onClick) has presented its
    // own frame, which already shows the button released: one frame per action.
    if (m.frames_drawn == frames_before) redraw_all();
    return EventOutcome::redrawn;
}
