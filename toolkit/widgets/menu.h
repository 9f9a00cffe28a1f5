// Menu: a popup list of items in a window of its own, above everything
// (override-redirect), holding the pointer and the keyboard while it is open.
// Up and Down move between the enabled items (round the ends), Return or a
// click chooses one, Escape or a press outside closes it. An item that opens
// a further menu shows an arrow, and Right chooses it too; in a menu opened
// so, Left closes it as Escape does, and says it went back.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/style.h"

struct MenuItem {
    std::string text;
    int id = 0;  // what onChoose is given
    bool enabled = true;
    bool submenu = false;  // opens a further menu: an arrow at its right, Right chooses it
};

struct Menu {
    Display* display = nullptr;
    int screen = 0;
    StyleList* styleList = nullptr;
    std::string styleName;  // empty: the current style
    std::vector<MenuItem> items;
    Rgb selectionColor{180, 205, 240};  // menuHighlightColor of its style
    // The highlighted item's text, where the style's own does not read on a
    // derived highlight.
    Rgb selectionTextColor{0, 0, 0};
    bool hasSelectionTextColor = false;
    // The chosen item's id and the time of the event that chose it; runs
    // once the menu is closed.
    std::function<void(int id, Time time)> onChoose;
    bool isSubmenu = false;  // opened from another menu's item: Left goes back

    // What the last choice or close was: by a key (the next menu then starts
    // highlighted), the chosen item's index, and a close by Left.
    bool chosenByKey = false;
    int chosenIndex = -1;
    bool wentBack = false;

    // While open: the popup and its place on the root window.
    Window window = None;
    int left = 0, top = 0, width = 0, height = 0;
    int highlighted = -1;  // item index, -1 none
};

// --- making ------------------------------------------------------------------
Menu makeMenu(Display* display, int screen, StyleList* styleList, std::vector<MenuItem> items);

// Item rows and the popup's size, from the style's font; the paddings and
// the outline at the window's scale.
int menuItemHeight(const Menu& menu);
int menuWidth(const Menu& menu);

// The top of item index in popup coordinates.
int menuItemTop(const Menu& menu, int index);

// --- opening and closing -----------------------------------------------------
// Opens the menu with its corner just below and right of the root point
// (x, y), moved to stay on the screen, and grabs the pointer and the keyboard
// at time. With keyboard, the first enabled item starts highlighted. False,
// with nothing left open, when another client holds a grab.
bool openMenu(Menu& menu, int x, int y, Time time, bool keyboard = false);

// Releases both grabs and destroys the popup. Does nothing when closed.
void closeMenu(Menu& menu, Time time = CurrentTime);

inline bool menuOpen(const Menu& menu) { return menu.window != None; }

// --- events ------------------------------------------------------------------
enum class MenuEvent {
    ignored,  // not the menu's event
    redraw,   // handled; the highlight changed or the popup was exposed
    handled,  // handled; nothing to draw
    closed,   // closed without a choice (wentBack: by Left, in a submenu)
    chosen,   // closed, and onChoose ran
};

// Every event while the menu is open goes here first. Key and pointer events
// come to the popup while it holds the grabs, in its own coordinates.
MenuEvent handleMenuEvent(Menu& menu, const XEvent& event);

// The item at popup coordinates (x, y), -1 for none.
int menuItemAt(const Menu& menu, int x, int y);

// --- drawing -----------------------------------------------------------------
// The highlighted item's fill: the theme's selection, unless it cannot be
// told from the panel (a contrast below 1.25 against the style's fill, and
// with the rounded look against the lightest and darkest rows of its
// shading); then derived from the panel and the accent as the list's
// selected row is (distinctHighlight in theme.h).
Rgb menuHighlightColor(const Style& style);

// The highlighted item's text on a highlight: the style's text, or where
// the highlight was derived, that text moved as far as it takes to read on
// it (readableOn in theme.h).
Rgb menuHighlightTextColor(const Style& style, Rgb highlight);

// The panel takes the rounded look's shading (with square corners).
bool menuPanelShaded(const Style& style);

// A greyed item's text: halfway from the style's text colour to its fill, so
// it reads as greyed against the panel in every theme.
Rgb menuDisabledColor(const Style& style);

void draw(Menu& menu);
