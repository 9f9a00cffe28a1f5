// The common head of every widget and the rules all widgets share: style
// resolution, insensitive text, text measurement and the hit test.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

#include "toolkit/drawing.h"
#include "toolkit/style.h"

struct Widget {
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;
    StyleList* styleList = nullptr;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::string className;
    std::string text;
    std::string styleName;
    bool visible = true;
    bool sensitive = true;
    bool focused = false;
};

// --- making -----------------------------------------------------------------
// The common constructor: geometry from x, y, width, height.
Widget makeWidget(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                  int y, int width, int height, const char* className, std::string text);

// --- rules every widget follows ---------------------------------------------
inline int widgetWidth(const Widget& w) { return w.right - w.left; }
inline int widgetHeight(const Widget& w) { return w.bottom - w.top; }

// Where the widget draws: its window with the shared GC.
inline DrawTarget widgetTarget(const Widget& w) { return {w.display, w.window, w.gc}; }

// A fresh copy of the widget's style, looked up at every use.
Style widgetStyle(const Widget& w);

// A pixel for a colour the widget keeps for itself: through its style list,
// or from its own display when it was built without one.
unsigned long widgetPixel(const Widget& w, Rgb color);

// The style copy with its text colour replaced by a disabled colour.
void applyDisabledText(const Widget& w, Style& style, Rgb disabled);

// Width of text in the widget's style font (8 pixels per character without one).
int widgetTextWidth(const Widget& w, std::string_view text);

// Corner radius of the widget's rounded hit area.
int widgetCornerRadius(const Widget& w);

// Inside the rectangle (edges included) and, in rounded mode, the corners.
bool widgetContains(const Widget& w, int px, int py);
