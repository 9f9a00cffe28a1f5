// What the user does with a row of the list: its menu, its details window,
// ending or killing its process after a question, and copying it. Signals
// go only to the process the snapshot saw (process_signal.h); after one, a
// live snapshot follows once the process has ended or a second has passed,
// and at once when nothing was sent. An action that finds the row's process
// gone takes a live snapshot too: the list never keeps it.
#pragma once

#include <X11/Xlib.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/proc/process_signal.h"
#include "app/proc/process_info.h"
#include "toolkit/widgets/menu.h"

// ---- The selected row ----------------------------------------------------------

// The row of the process table the list has selected; nullptr when none is.
const ProcessInfo* selected_process();

// Why the signals cannot be sent to row ("kernel threads cannot be
// signalled", example data, or a /proc of another pid namespace), "" when
// they can, as far as graytop's own rules tell.
std::string signal_refusal(const ProcessInfo& row);

// Whether End and Kill are offered for row: refused for signal_refusal's
// reasons, then for the kernel's (may_signal_process: "not allowed to
// signal 1234 (owned by root)"; a zombie has ended), or ended when the
// process has gone; reason says why. Asked when a menu or a details window
// opens or a key asks, never for every row of a snapshot.
enum class SignalOffer { offered, refused, ended };
SignalOffer signal_offer(const ProcessInfo& row, std::string& reason);

// ---- Acting on it ----------------------------------------------------------------

// The actions, by the ids of the menu's items.
enum class RowAction : int {
    details = 1,
    end = 2,   // SIGTERM, after the question
    kill = 3,  // SIGKILL, after the question
    copy_pid = 4,
    copy_command_line = 5,
    copy_row = 6,     // the row as the console table prints it
    end_family = 7,   // SIGTERM to the process and its descendants, after the question
    kill_family = 8,  // SIGKILL to them
    send_signal = 9,  // opens the menu of signals
};

// The signals menu's items, by id: signal_item_id plus the signal.
inline constexpr int signal_item_id = 100;
inline constexpr int menu_signals[] = {SIGHUP,  SIGINT,  SIGTERM, SIGKILL,
                                       SIGUSR1, SIGUSR2, SIGSTOP, SIGCONT};

// The menu's items in order, with their captions.
struct RowMenuItem {
    RowAction action;
    const char* caption;
};
inline constexpr RowMenuItem row_menu_items[] = {
    {RowAction::details, "Details"},
    {RowAction::end, "End process"},
    {RowAction::kill, "Kill process"},
    {RowAction::end_family, "End process and its children"},
    {RowAction::kill_family, "Kill process and its children"},
    {RowAction::send_signal, "Send signal"},
    {RowAction::copy_pid, "Copy PID"},
    {RowAction::copy_command_line, "Copy command line"},
};

// Why the process and its children may not be signalled together
// (family_refusal in process_family.h), "" when they may.
std::string family_offer_refusal(const ProcessInfo& row);

// Why STOP is not offered for row: pid 1, graytop itself or one of its
// ancestors, the X server or the window manager (a stopped one freezes the
// desktop with no way back from inside graytop). "" when it is offered.
std::string stop_refusal(const ProcessInfo& row);

// Runs action on the selected row; time is the user event's. Shows its
// outcome in the status line and draws what changed; End and Kill ask
// first, unless signal_offer refuses them (its reason is the status line)
// or finds the process gone (a live snapshot follows). The family actions
// ask too, naming every member a fresh read of each process's parent finds,
// unless family_offer_refusal refuses them. False when no row is selected.
bool run_row_action(RowAction action, Time time);

// Sends signal to the selected row's process after the question, as End
// does; STOP is refused where stop_refusal says so.
bool run_signal_action(int signal, Time time);

// Opens the row menu for the selected row at the root point (x, y); with
// keyboard its first item starts highlighted. End and Kill are greyed where
// signal_offer refuses them, its reason in the status line; a process gone
// opens no menu, and a live snapshot follows. False when none is selected
// or the pointer and keyboard cannot be had.
bool open_row_menu(int root_x, int root_y, Time time, bool keyboard);

// The Menu key and Shift+F10: the menu under the selected row, from the keyboard.
bool open_row_menu_at_selection(Time time);

// A button pressed on list row `row` (-1 outside the rows) at the root
// point: button 3 selects the row, takes PRIMARY and opens its menu; a
// second press of button 1 on the same row within double_click_ms opens
// its details. True when it did either.
constexpr Time double_click_ms = 400;
bool row_pressed(int row, unsigned button, Time time, int root_x, int root_y);

// Takes PRIMARY with the selected row's command line, when the selection
// moved to another process since it was last taken. Only a click on a row
// calls it, as a selection the user made; keys that move the selection
// leave PRIMARY to whoever holds it.
void own_primary_for_selection(Time time);

// The list's own keys while it holds the focus: Delete (end), Shift+Delete
// (kill), Ctrl+Delete and Ctrl+Shift+Delete (the same for the process and
// its children), Return (details), Ctrl+C (copy the row), the Menu key and
// Shift+F10 (the menu). True when one of them was taken.
bool row_action_key(const XKeyEvent& event, KeySym keysym);

// ---- The windows it opens, and the selections -----------------------------------

// Hands event to the open menu, the details window, the question, or the
// selections graytop owns. True when it was theirs.
bool handle_row_action_event(XEvent& event);

// Whether the menu, the question or the details window is open.
bool row_menu_open();
bool signals_menu_open();
// The open menu's items (the signals menu's when it is open); empty when none is.
std::vector<MenuItem> open_menu_items();
bool confirm_window_open();
bool details_window_open();
// The question's and the details window's X windows; None when closed.
Window confirm_window();
Window details_window();

// Closes the question, or without one the details window (the main
// window's Escape). False when neither is open.
bool close_row_window();

// The question's text as it shows it, its lines joined by spaces.
std::string confirm_question();

// The details window's lines as it shows them, one a line; "" when closed.
std::string details_window_text();

// Closes them all and gives up the selections; before the display closes.
void close_row_action_windows();

// ---- After a signal --------------------------------------------------------------

// The descriptor the loop polls while it waits for a signalled process to
// end (-1 for none), and how long it may sleep for that wait (-1: no limit).
int signal_wait_fd();
int signal_wait_ms();

// Takes the live snapshot when the wait is over. True when it did.
bool finish_signal_wait();
