// Drawing primitives with a flat face and the soft (rounded-look) face.
// Boxes are given by their edges x0, y0, x1, y1. The primitives leave the
// shared GC's foreground, font and line width as they set them.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

#include "toolkit/style.h"

// --- sizes of the rounded look ------------------------------------------------
int cornerRadius(int width, int height, XFontStruct* font, bool allowLarge);
int textInset(XFontStruct* font);

// Top and bottom colours of a style's soft gradient.
Rgb softTop(Rgb fill);
Rgb softBottom(Rgb fill);

// --- boxes -----------------------------------------------------------------
// The last fillBox that the soft renderer drew: the outlineBox of the same box
// that follows it draws nothing for a one-pixel line. Writable for tests.
struct SoftBoxMark {
    bool set = false;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};
SoftBoxMark& softBoxMark();

void fillBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
             int x1, int y1);
void outlineBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                int x1, int y1);
void raisedBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
               int x1, int y1);
void buttonBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
               int x1, int y1);

// --- text ------------------------------------------------------------------
void drawCenteredText(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                      int y0, int x1, int y1, std::string_view text);

// The text, cut between characters (with "..." when there is room) to fit
// maxWidth.
std::string fitText(const Style& style, std::string_view text, int maxWidth);
