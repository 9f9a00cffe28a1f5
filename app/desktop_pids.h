// The processes a stopped graytop user could not get back from inside
// graytop: the X server it draws through and the window manager. Found
// once (the manager again only when another takes over), never per frame.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <string_view>

// The number of a local display name (":1", "unix:1.0" give 1); -1 for a
// display on another host or a name without a number.
int local_display_number(std::string_view display_name);

// The inodes of the sockets /proc/net/unix's text lists as listening on
// path (or on the abstract name "@" path), space-separated ("" for none).
std::string listening_socket_inodes(std::string_view net_unix_text, std::string_view path);

// The process below proc_root holding one of inodes (as listening_socket_inodes
// gives them) among its open files, 0 for none.
int32_t socket_holder(const std::string& inodes, const char* proc_root = "/proc");

// The X server of display: the process listening on its local socket, 0
// when it cannot be told (a display on another host, a socket out of
// sight). Looked for on the first call for display, then kept.
int32_t x_server_pid(Display* display);

// The window manager: the _NET_WM_PID of the window the root's
// _NET_SUPPORTING_WM_CHECK names, or without one the pid the server knows
// for the client that made it (x_client_pid.h); 0 for none. Asked again
// only when that window changes or the process found has gone.
int32_t window_manager_pid(Display* display);

// Forgets what was found, for a display closed and another opened.
void forget_desktop_pids();
