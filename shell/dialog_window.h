// A second top-level window that belongs to the main one: a dialog the window
// manager keeps above its owner (WM_TRANSIENT_FOR, _NET_WM_WINDOW_TYPE_DIALOG),
// titled, closable through WM_DELETE_WINDOW, placed over the owner's middle.
#pragma once

#include <X11/Xlib.h>

struct DialogWindow {
    Window window = None;
    Window owner = None;
    int x = 0, y = 0, width = 0, height = 0;  // where it was created, root coordinates
};

struct DialogSpec {
    const char* title = "";     // WM_NAME and _NET_WM_NAME (UTF-8)
    const char* res_name = "";  // WM_CLASS, as the owner's
    const char* res_class = "";
    int width = 0, height = 0;  // also the smallest size it may take
    unsigned long background = 0;
};

// The events a dialog's loop needs: drawing, keys, pointer, size, focus.
constexpr long dialog_events = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                               ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                               FocusChangeMask;

// Creates and maps the dialog over the middle of owner (kept on the owner's
// screen). The dialog's own identity goes through set_window_identity.
// False when the owner's geometry cannot be read; nothing is created then.
bool open_dialog_window(Display* display, Window owner, const DialogSpec& spec,
                        DialogWindow& dialog);

// True for the window manager's close request (WM_DELETE_WINDOW) to this dialog.
bool is_dialog_close_request(Display* display, const XEvent& event, const DialogWindow& dialog);

// Destroys the window; the record is empty afterwards.
void close_dialog_window(Display* display, DialogWindow& dialog);
