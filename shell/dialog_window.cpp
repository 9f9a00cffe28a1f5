/*
 * Builds a dialog as a separate child of the root window, tied to its owner by properties alone.
 * Opening goes from the owner's geometry to a clamped position, then the properties, then mapping,
 * and fills the caller's DialogWindow last. That record is the only state: the close-request test
 * matches events against it, and closing empties it.
 */
#include "shell/dialog_window.h"

#include <X11/Xatom.h>

#include "shell/window_identity.h"

bool open_dialog_window(Display* display, Window owner, const DialogSpec& spec,
                        DialogWindow& dialog) {
    // Emptied first, so a failed open leaves window as None; a window still recorded here would be
    // forgotten, not destroyed.
    dialog = DialogWindow{};
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, owner, &attributes) == 0) return false;
    int owner_x = 0, owner_y = 0;
    Window child = None;
    // The owner's own x and y are relative to its parent, which may be a window manager's frame,
    // so its corner is translated to root coordinates.
    XTranslateCoordinates(display, owner, attributes.root, 0, 0, &owner_x, &owner_y, &child);

    // Over the owner's middle, and wholly on its screen where it fits.
    const Screen* screen = attributes.screen;
    // Owner at 100, 800 wide, dialog 300 wide: 100 + 250 = 350.
    int x = owner_x + (attributes.width - spec.width) / 2;
    int y = owner_y + (attributes.height - spec.height) / 2;
    if (x + spec.width > screen->width) x = screen->width - spec.width;
    if (y + spec.height > screen->height) y = screen->height - spec.height;
    // Last, so a dialog larger than the screen keeps its top left corner visible: 1200 on 1024
    // gives -176, then 0.
    if (x < 0) x = 0;
    if (y < 0) y = 0;

    const Window window =
        XCreateSimpleWindow(display, attributes.root, x, y, unsigned(spec.width),
                            unsigned(spec.height), 0, spec.background, spec.background);
    XStoreName(display, window, spec.title);
    WindowIdentity identity;
    identity.res_name = spec.res_name;
    identity.res_class = spec.res_class;
    identity.title = spec.title;
    identity.x = x;
    identity.y = y;
    identity.width = spec.width;
    identity.height = spec.height;
    identity.min_width = spec.width;
    identity.min_height = spec.height;
    set_window_identity(display, window, identity);

    XSetTransientForHint(display, window, owner);
    const char* names[] = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
                           "WM_DELETE_WINDOW"};
    Atom atoms[3];
    XInternAtoms(display, const_cast<char**>(names), 3, False, atoms);
    XChangeProperty(display, window, atoms[0], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms[1]), 1);
    XSetWMProtocols(display, window, &atoms[2], 1);
    // Selected before mapping, or the first Expose could be missed.
    XSelectInput(display, window, dialog_events);
    XMapRaised(display, window);

    dialog.window = window;
    dialog.owner = owner;
    dialog.x = x;
    dialog.y = y;
    dialog.width = spec.width;
    dialog.height = spec.height;
    return true;
}

bool is_dialog_close_request(Display* display, const XEvent& event, const DialogWindow& dialog) {
    // An emptied record matches nothing, and data.l is read only for format 32.
    if (event.type != ClientMessage || dialog.window == None ||
        event.xclient.window != dialog.window || event.xclient.format != 32)
        return false;
    return event.xclient.message_type == XInternAtom(display, "WM_PROTOCOLS", False) &&
           static_cast<Atom>(event.xclient.data.l[0]) ==
               XInternAtom(display, "WM_DELETE_WINDOW", False);
}

void close_dialog_window(Display* display, DialogWindow& dialog) {
    if (dialog.window != None) XDestroyWindow(display, dialog.window);
    dialog = DialogWindow{};
}
