// The two small windows that act on one process: its details window and
// the question asked before a signal. Each is a dialog over the main window
// holding lines of text and a row of buttons, in the main window's style;
// Tab moves the focus between the buttons, Return or space activates the
// focused one, Escape and the window manager's close close it.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/proc/process_details.h"
#include "shell/dialog_window.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"

// ---- The record ------------------------------------------------------------

// How the owner learns which button was chosen, by the pointer or by Return
// or space: the button's index and the time of the event that chose it. It
// runs once the window is done with the event, so it may close the window.
using ProcessWindowChoice = std::function<void(int button, Time time)>;

// A part of the window's text: one line as it is, or wrapped to the width
// the window gives its text (at a resize too).
struct ProcessWindowText {
    std::string text;
    std::string heading;    // before the first line; later lines are indented as far
    bool wrapped = false;   // cut into lines at the window's width
    size_t most_lines = 1;  // of a wrapped text; the last ends in "..." when it goes on
};

struct ProcessWindow {
    DialogWindow dialog;
    int width = 0, height = 0;  // as now; a new size lays the window out again
    std::vector<ProcessWindowText> text;
    std::vector<Label> labels;  // one a line, from text at the window's width
    // In Tab order; each one's onClick notes its index in chosen, in this
    // record, which therefore stays where it is while it has buttons.
    std::vector<Button> buttons;
    int right_buttons = 0;  // how many of the last buttons stand at the right edge
    // A second row under the first, from the left margin: the lower_count
    // buttons from lower_first on; the first row holds the others.
    int lower_first = 0, lower_count = 0;
    int focused = 0;        // the button holding the focus
    ProcessWindowChoice on_choose;
    int chosen = -1;  // the button the event being handled activated
};

inline bool process_window_open(const ProcessWindow& w) { return w.dialog.window != None; }

// ---- What happens to it ----------------------------------------------------------

enum class ProcessWindowEvent {
    not_its,  // another window's event
    handled,  // taken; drawn again where it changed, or a button chosen (on_choose ran)
    close,    // Escape or the window manager's close: the owner closes it
};

// Takes the events of w's window: drawing, the input focus once it is mapped,
// keys and the pointer, and a new size (the window is laid out again and
// drawn); a button they activate goes to w.on_choose.
ProcessWindowEvent handle_process_window_event(ProcessWindow& w, XEvent& event);

// Draws the whole window.
void draw_process_window(ProcessWindow& w);

// Destroys the window and gives the input focus to focus_to (None: the main
// window), when that can take it.
void close_process_window(ProcessWindow& w, Window focus_to = None);

// ---- The two windows ----------------------------------------------------------------

// The buttons of the details window, by index.
enum DetailsButton : int {
    details_end = 0,
    details_kill = 1,
    details_end_family = 2,  // on a row of their own under End and Kill
    details_kill_family = 3,
    details_copy_command_line = 4,
    details_close = 5,
    details_buttons = 6,
};

// "graytop - process <pid>" with every field of details, the command line
// wrapped, and a non-empty note as the last line, over owner. With
// signals_greyed, End and Kill cannot be pressed, with family_greyed the
// two for the process and its children. "Close" holds the focus.
// The chosen button, by DetailsButton, goes to on_choose. False when the
// window cannot be placed.
bool open_details_window(const ProcessDetails& details, bool signals_greyed, Window owner,
                         ProcessWindow& w, ProcessWindowChoice on_choose,
                         std::string_view note = {}, bool family_greyed = false);

// The field lines of the details window, as "name: value"; the command
// line's lines come wrapped to width pixels of the window's font.
std::vector<std::string> details_lines(const ProcessDetails& details, int width);

// The buttons of the question, by index.
enum ConfirmButton : int { confirm_act = 0, confirm_cancel = 1 };

// The question before a signal, "End process 1234 (sleep), started
// 2026-12-22 03:09:43, owned by alice?", and a non-empty note on a line of
// its own after it ("This is graytop itself."), titled title ("graytop -
// end process 1234"), with buttons act_caption and "Cancel"; "Cancel" holds
// the focus, so a stray Return sends nothing. The chosen button, by
// ConfirmButton, goes to on_choose. Never wider than the screen: a longer
// question wraps.
bool open_confirm_window(std::string_view question, const char* act_caption, const char* title,
                         Window owner, ProcessWindow& w, ProcessWindowChoice on_choose,
                         std::string_view note = {});

// Both windows are laid out at the main window's scale (uiScale) from the
// text the window's font measures: margins, rows and the least sizes are
// the ones at scale 1 times the scale; a row is never lower than a label's
// line, a button never narrower than its caption with the font's insets.
// The window opens at the size its text and buttons take, which is also the
// least it may take; the text's width and the buttons' row follow a resize.

// text cut into lines of at most width pixels of font: at spaces where it
// can, inside a word too long for a line; at most max_lines, the last ending
// in "..." when text goes on.
std::vector<std::string> wrap_text(XFontStruct* font, std::string_view text, int width,
                                   size_t max_lines);
