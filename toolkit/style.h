// The drawing context: named styles, style lookup, and colour-to-pixel
// conversion through the process-wide colour cache.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/theme.h"

// One named look. Lookups hand out copies that widgets may change freely.
struct Style {
    unsigned long fillPixel = 0;
    unsigned long altPixel = 0;
    unsigned long borderPixel = 0;
    unsigned long textPixel = 0;
    Rgb fillRgb{};
    Rgb altRgb{};
    Rgb borderRgb{};
    Rgb textRgb{};
    bool hasRgb = false;
    int radius = 0;
    int lineWidth = 1;
    XFontStruct* font = nullptr;  // owned by the font cache
    std::string name;
};

struct StyleList {
    std::vector<Style> styles;  // in the order they were added
    Display* display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;
    int current = 0;
};

// --- colours ---------------------------------------------------------------
// A pixel for the 8-bit components (widened by 256); black when the server
// cannot allocate it. Cached per (display, screen, colour) unless caches are
// disabled.
unsigned long pixelFor(Display* display, int screen, int red, int green, int blue);
unsigned long pixelFor(const StyleList& list, Rgb color);

// VELLUMTK_NO_CACHE is "1" or "on"; read once, on the first cache use.
bool cachesDisabled();

// Entries in the colour cache (for tests).
std::size_t colorCacheSize();

// --- styles ----------------------------------------------------------------
// A copy of the style called name; the current style for an empty or unknown
// name; the blank style for an empty list. Resets an out-of-range current.
Style lookupStyle(StyleList& list, const std::string& name);
void selectStyle(StyleList& list, const std::string& name);
