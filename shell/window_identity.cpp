/*
 * Describes the window to the window manager through X properties and works out where to put it.
 * place_window and net_wm_icon_data only compute; set_window_identity sends the properties and
 * belongs before the window is mapped, because the initial state is read then. The protocols it
 * announces include the ping, which answer_wm_ping must then answer from the event loop.
 */
#include "shell/window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Indexes both atom_names and the interned atoms, so the order here must match the names below.
enum AtomIndex {
    atom_utf8_string,
    atom_net_wm_name,
    atom_net_wm_icon_name,
    atom_net_wm_pid,
    atom_net_wm_icon,
    atom_net_wm_state,
    atom_net_wm_state_fullscreen,
    atom_wm_protocols,
    atom_wm_delete_window,  // the app's close protocol: interned here in the same trip
    atom_net_wm_ping,
    atom_count
};

const char* const atom_names[atom_count] = {
    "UTF8_STRING",      "_NET_WM_NAME",  "_NET_WM_ICON_NAME",        "_NET_WM_PID",
    "_NET_WM_ICON",     "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "WM_PROTOCOLS",
    "WM_DELETE_WINDOW", "_NET_WM_PING",
};

// Format 8 counts bytes; the terminating zero is not stored. text must not be null.
void set_utf8(Display* display, Window window, Atom property, Atom utf8, const char* text) {
    XChangeProperty(display, window, property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)));
}

// Xlib takes format 32 items as an array of longs even where a long has 64 bits, hence unsigned
// long. count is in items, not bytes.
void set_cardinals(Display* display, Window window, Atom property, Atom type,
                   const unsigned long* items, std::size_t count) {
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items), int(count));
}

// The zeroed last byte, held back from gethostname, keeps a cut name terminated. Without a name
// the property is left unset.
void set_client_machine(Display* display, Window window) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return;
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(host);
    text.encoding = XA_STRING;
    text.format = 8;
    text.nitems = std::strlen(host);
    XSetWMClientMachine(display, window, &text);
}

}  // namespace

// The room is the screen less the border on both sides: 1920 pixels with a border of 1 leave 1918
// for the content.
WindowPlace place_window(const WindowRequest& r) {
    const int room_width = r.screen_width - 2 * r.border;
    const int room_height = r.screen_height - 2 * r.border;
    if (r.fullscreen) return {0, 0, room_width, room_height};
    WindowPlace place{r.x, r.y, r.width, r.height};
    if (!r.size_given) {
        // A size nobody asked for shrinks to what is left of the corner: in a room of 1918, x =
        // 1000 cuts a width of 1200 to 918. The lower bound of 1 matters when the corner is off
        // the screen, as X refuses a zero size.
        place.width = std::max(1, std::min(r.width, room_width - r.x));
        place.height = std::max(1, std::min(r.height, room_height - r.y));
        return place;
    }
    const bool fits_at_corner = r.x + r.width <= room_width && r.y + r.height <= room_height;
    const bool fits_at_origin = r.width <= room_width && r.height <= room_height;
    // A requested size is never changed. If it overflows at its corner but would fit at the
    // origin, both coordinates go to 0; if it fits nowhere, the requested corner stays.
    if (!fits_at_corner && fits_at_origin) place.x = place.y = 0;
    return place;
}

// Puts the icons one after another, each as width, height and its pixels, so a 16 by 16 icon takes
// 258 items. Every pixel becomes an unsigned long, as set_cardinals needs.
std::vector<unsigned long> net_wm_icon_data(const WindowIcon* icons, std::size_t count) {
    std::vector<unsigned long> data;
    for (std::size_t i = 0; i < count; ++i) {
        const WindowIcon& icon = icons[i];
        data.push_back(static_cast<unsigned long>(icon.width));
        data.push_back(static_cast<unsigned long>(icon.height));
        data.insert(data.end(), icon.argb, icon.argb + std::size_t(icon.width) * icon.height);
    }
    return data;
}

void set_window_identity(Display* display, Window window, const WindowIdentity& identity) {
    Atom atoms[atom_count];
    // False creates atoms that do not exist yet, and one call saves a round trip for each name.
    XInternAtoms(display, const_cast<char**>(atom_names), atom_count, False, atoms);

    XClassHint class_hint{};
    class_hint.res_name = const_cast<char*>(identity.res_name);
    class_hint.res_class = const_cast<char*>(identity.res_class);
    XSetClassHint(display, window, &class_hint);

    set_utf8(display, window, atoms[atom_net_wm_name], atoms[atom_utf8_string], identity.title);
    set_utf8(display, window, atoms[atom_net_wm_icon_name], atoms[atom_utf8_string],
             identity.title);

    // The PID means something only together with the machine it runs on.
    set_client_machine(display, window);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    set_cardinals(display, window, atoms[atom_net_wm_pid], XA_CARDINAL, &pid, 1);

    if (identity.icon_count > 0) {
        const std::vector<unsigned long> icon =
            net_wm_icon_data(identity.icons, identity.icon_count);
        set_cardinals(display, window, atoms[atom_net_wm_icon], XA_CARDINAL, icon.data(),
                      icon.size());
    }

    XSizeHints hints{};
    // The US flags say the user chose the place and size, which window managers tend to honour
    // over the program's own P flags.
    hints.flags = (identity.user_placed ? USPosition | USSize : PPosition | PSize) | PMinSize;
    hints.x = identity.x;
    hints.y = identity.y;
    hints.width = identity.width;
    hints.height = identity.height;
    hints.min_width = identity.min_width;
    hints.min_height = identity.min_height;
    XSetWMNormalHints(display, window, &hints);

    // Keys come to the window only if it says it takes them.
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;
    wm_hints.initial_state = NormalState;
    XSetWMHints(display, window, &wm_hints);

    Atom protocols[] = {atoms[atom_wm_delete_window], atoms[atom_net_wm_ping]};
    XSetWMProtocols(display, window, protocols, 2);

    // A window manager reads the initial state when the window is mapped.
    if (identity.fullscreen) {
        const unsigned long state = atoms[atom_net_wm_state_fullscreen];
        set_cardinals(display, window, atoms[atom_net_wm_state], XA_ATOM, &state, 1);
    }
}

// True only for a ping, once the reply is sent; other messages are left to the caller. The format
// is checked first because data.l holds the items only at format 32.
bool answer_wm_ping(Display* display, const XClientMessageEvent& event) {
    if (event.format != 32) return false;
    if (event.message_type != XInternAtom(display, "WM_PROTOCOLS", False)) return false;
    if (Atom(event.data.l[0]) != XInternAtom(display, "_NET_WM_PING", False)) return false;
    // The app's one window lives on the default screen.
    const Window root = DefaultRootWindow(display);
    // The whole event is copied so that its timestamp and window id go back unchanged; only the
    // addressed window becomes the root.
    XEvent reply{};
    reply.xclient = event;
    reply.xclient.window = root;
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    // Sends the reply at once instead of leaving it in Xlib's buffer while the window manager
    // waits.
    XFlush(display);
    return true;
}
