// Button: a push button with a one-line caption. Button 1 pressed inside arms
// it and gives it the focus, released inside activates it; Return and space
// activate a focused button (keypad Enter does not).
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "toolkit/theme.h"
#include "toolkit/widgets/widget.h"

struct Button {
    Widget base;
    bool pressed = false;              // armed by an accepted press
    bool defaultFrame = false;         // extra frame 1 pixel inside the edge
    int responseId = 0;                // recorded by each activation when not 0
    Rgb disabledColor{140, 140, 140};  // fixed; not taken from the theme
    std::function<void()> onClick;
    bool responded = false;  // an activation recorded responseId
    int lastResponse = 0;
};

// --- making ------------------------------------------------------------------
// Class "GtkButton", caption "Button".
Button makeButton(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                  int y, int width, int height);

// --- events ------------------------------------------------------------------
// True when the event was consumed and a redraw is due.
bool handlePress(Button& button, int x, int y, int pointerButton);
bool handleRelease(Button& button, int x, int y, int pointerButton);
bool handleKey(Button& button, KeySym keysym);

// Records the response code and runs onClick.
void activate(Button& button);

// --- drawing -----------------------------------------------------------------
void draw(Button& button);
