// What a top-level window tells the window manager and the desktop about
// itself: class, UTF-8 title, machine and process, icon, size hints and the
// fullscreen state. Set once, before the window is mapped.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// --- the records -------------------------------------------------------------
// One icon image, rows top to bottom, each pixel 0xAARRGGBB (not
// premultiplied).
struct WindowIcon {
    int width = 0;
    int height = 0;
    const std::uint32_t* argb = nullptr;
};

struct WindowIdentity {
    const char* res_name = "";   // WM_CLASS instance: the program's name
    const char* res_class = "";  // WM_CLASS class
    const char* title = "";      // _NET_WM_NAME and _NET_WM_ICON_NAME, UTF-8
    // Where the window was created; user_placed: the user asked for this
    // geometry (USPosition|USSize), else the program chose it (PPosition|PSize).
    int x = 0, y = 0, width = 0, height = 0;
    bool user_placed = false;
    int min_width = 0, min_height = 0;
    bool fullscreen = false;  // _NET_WM_STATE_FULLSCREEN
    const WindowIcon* icons = nullptr;
    std::size_t icon_count = 0;
};

// --- where it opens ------------------------------------------------------------
// A top-level window's request: the corner it opens at, the size (the
// user's, or the program's default) and its border, on a screen.
struct WindowRequest {
    int screen_width = 0, screen_height = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int border = 0;
    bool size_given = false;  // the user's size: kept whole
    bool fullscreen = false;  // wins over the rest
};

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window opens, so that the whole of it, border included, is on
// the screen where it can be: fullscreen at 0,0, the screen less the border;
// a default size shrunk (to no less than 1x1) to fit at the corner; a
// user's size that does not fit at the corner but fits at 0,0 moved there,
// else left at the corner.
WindowPlace place_window(const WindowRequest& request);

// --- setting it --------------------------------------------------------------
// WM_CLASS, _NET_WM_NAME, _NET_WM_ICON_NAME, WM_CLIENT_MACHINE, _NET_WM_PID,
// _NET_WM_ICON (when there are icons), WM_NORMAL_HINTS, WM_HINTS (input
// True, normal state), WM_PROTOCOLS (WM_DELETE_WINDOW and _NET_WM_PING) and,
// for a fullscreen window, _NET_WM_STATE. WM_NAME is left alone. The atoms
// are interned in one round trip; Xlib keeps them, so a later XInternAtom of
// any of them sends no request.
void set_window_identity(Display* display, Window window, const WindowIdentity& identity);

// --- answering the window manager --------------------------------------------
// A _NET_WM_PING (WM_PROTOCOLS, first word _NET_WM_PING) is sent back to the
// root window with the window field set to the root, as the window manager
// waits for it. True when the message was a ping.
bool answer_wm_ping(Display* display, const XClientMessageEvent& event);

// The _NET_WM_ICON value: width, height, then the pixels, for each image in
// turn, one long per item (Xlib's form of 32-bit property data).
std::vector<unsigned long> net_wm_icon_data(const WindowIcon* icons, std::size_t count);
