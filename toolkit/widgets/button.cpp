#include "toolkit/widgets/button.h"

#include <X11/keysym.h>

#include <algorithm>
#include <utility>

#include "toolkit/primitives.h"
#include "toolkit/style.h"

namespace {

// Side of a frame inset by `inset` on both ends; 0 for a box too small for it.
int frameSide(int side, int inset) { return std::max(side - 2 * inset, 0); }

}  // namespace

Button makeButton(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                  int y, int width, int height) {
    Button button;
    button.base = makeWidget(display, screen, window, gc, styleList, x, y, width, height,
                             "GtkButton", "Button");
    return button;
}

void activate(Button& button) {
    if (button.responseId != 0) {
        button.responded = true;
        button.lastResponse = button.responseId;
    }
    if (button.onClick) button.onClick();
}

bool handlePress(Button& button, int x, int y, int pointerButton) {
    Widget& w = button.base;
    if (!w.visible) return false;
    if (!widgetContains(w, x, y)) return false;
    if (!w.sensitive || pointerButton != 1) return false;
    w.focused = true;
    button.pressed = true;
    return true;
}

bool handleRelease(Button& button, int x, int y, int pointerButton) {
    if (!button.pressed || pointerButton != 1) return false;
    button.pressed = false;
    // Invisible or moved off: the release still ends the press, but the
    // press was cancelled.
    if (!button.base.visible) return true;
    if (!widgetContains(button.base, x, y)) return true;
    // No sensitivity check: a button armed while sensitive still activates.
    activate(button);
    return true;
}

bool handleKey(Button& button, KeySym keysym) {
    if (!button.base.focused || !button.base.sensitive) return false;
    if (keysym != XK_Return && keysym != XK_space) return false;
    activate(button);
    return true;
}

void draw(Button& button) {
    Widget& w = button.base;
    if (!w.visible) return;

    Style style = widgetStyle(w);
    if (!w.sensitive) applyDisabledText(w, style, button.disabledColor);
    if (button.pressed) {
        // Held down: the face takes the alternate fill, also for the soft look.
        std::swap(style.fillPixel, style.altPixel);
        style.fillRgb = style.altRgb;
    }

    const int width = widgetWidth(w);
    const int height = widgetHeight(w);
    const DrawTarget t = widgetTarget(w);
    buttonBox(w.display, w.window, w.gc, style, w.left, w.top, w.right, w.bottom);
    if (button.defaultFrame)
        outlineRect(t, w.left + 1, w.top + 1, frameSide(width, 1), frameSide(height, 1),
                    style.borderPixel);
    drawCenteredText(w.display, w.window, w.gc, style, w.left, w.top, w.right, w.bottom, w.text);
    if (w.focused)
        outlineRect(t, w.left + 3, w.top + 3, frameSide(width, 3), frameSide(height, 3),
                    style.borderPixel);
    XFlush(w.display);
}
