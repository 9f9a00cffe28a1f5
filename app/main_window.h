// The graytop window: its style list, the ten widgets in the boxes of the
// layout for the window's size, and the frames that draw them.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string_view>
#include <vector>

#include "app/frame_look.h"
#include "app/layout.h"
#include "toolkit/selection.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"
#include "toolkit/typed_text.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

// ---- The record ------------------------------------------------------------

// Everything the window shows, kept for the whole run. open_main_window sets
// the first seven fields before build_main_window; a widget not built yet is
// empty and skipped by the frame.
struct MainWindow {
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;
    // The window's background pixel, when main knows it: a frame that clears
    // the window then knows what lies under its soft boxes.
    std::optional<unsigned long> background;
    // The window's size as the layout last saw it; main sets it from the
    // window it made, before build_main_window.
    int width = 960;
    int height = 680;
    MainLayout layout = main_layout(960, 680);
    StyleList style_list;  // the widgets point at it: never moved
    std::optional<Label> title_label;
    std::optional<Label> status_label;
    std::optional<ListView> list_view;
    std::optional<Label> top_label;
    std::optional<Entry> top_entry;
    std::optional<Button> refresh_button;
    std::optional<Button> example_button;
    std::optional<Label> summary_label;
    // A paste asked of a selection's owner and not answered yet, and the
    // entry its text goes into.
    SelectionPaste paste;
    Entry* paste_into = nullptr;
    // The input method's context on the window, through which keys type.
    TextInput text_input;

    // The in-window filter: hidden until asked for; while shown its text
    // filters the last snapshot at every key.
    std::optional<Label> filter_label;
    std::optional<Entry> filter_entry;
    bool filter_drawn = false;  // the last frame drew them: the next clears their strip
    // Frames so far, a button's own frame included; Expose repairs do not count.
    unsigned long frames_drawn = 0;
    // What the last frame showed, for the next to draw only what changed.
    FrameLook drawn_look;
    // The size changed since the last full frame: what the window shows is
    // whatever was drawn before the server resized it, which a frame drawn
    // between the two may have put at the old layout. The next frame is full
    // and clears the whole window first, as a window opened at this size
    // shows only its background.
    bool resized = false;
    // Request serials of the last full frame: its first request and the last
    // one of its snapshot. An Expose the server sent in between may have been
    // copied into the snapshot unpainted.
    unsigned long frame_first_request = 0;
    unsigned long frame_snapshot_request = 0;
};

// The process-wide instance.
MainWindow& main_window();

// ---- The keyboard focus ---------------------------------------------------------

// The widgets that take the keyboard focus, in the order Tab moves it: the
// "Top:" entry, "Refresh", "Show example data", the list. Made afresh at
// each use, so a widget shown for a while can join it.
std::vector<Widget*> focus_order(MainWindow& m);

// ---- The layout --------------------------------------------------------------

// Puts every widget in its box of main_layout(width, height) and keeps the
// layout and size in the record; the caller draws the frame.
void apply_layout(int width, int height);

// ---- Making ----------------------------------------------------------------------

// The window's background pixel for theme (none: white): its background slot,
// each component widened by 257; white when the colour cannot be had, while
// the widgets keep their theme colours.
unsigned long window_background(Display* display, int screen, const Theme* theme);

// Builds the style list with its one style "default" and the ten widgets,
// with the theme's colours over the constructors' where a theme is selected:
// the eight shown and the hidden filter caption and entry.
void build_main_window();

// Whether the filter caption and entry are shown.
bool filter_shown(const MainWindow& m);

// Fits the list's columns to its width and to the texts of its rows (see
// fit_columns); apply_layout and every change of the rows call it.
void fit_process_columns();

// Replaces a label's text and drops its selection.
void set_label_text(Label& label, std::string_view text);

// ---- Drawing -----------------------------------------------------------------------

// The full frame: clears the strips, draws every widget in layout order,
// flushes and lets the toolkit take its window snapshot.
void redraw_all();

// The frame that draws only what looks different since the last one: the
// buttons, the status and summary lines and the list, or only the list rows
// whose texts changed, each with whatever reaches into it (the soft boxes'
// shadows), clipped to those boxes, which alone are copied into the
// snapshot. The full frame when anything else changed, and when nothing is
// known of the last frame. Its picture is the full frame's.
void redraw_changed();

// The look of everything the window shows now.
FrameLook frame_look(const MainWindow& m);
