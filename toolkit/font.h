// Core fonts, style creation and text measurement, with the font and
// text-width caches.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/style.h"

// --- fonts -----------------------------------------------------------------
// The font called name, cached per display and name; none for an empty name
// or one the server lacks (never cached, so asked for again).
XFontStruct* loadFont(Display* display, const std::string& name);

// Appends a style; falls back to "fixed" then "helvetica" for its font, and
// reports on standard output (adding nothing) when none loads.
void addStyle(StyleList& list, const std::string& name, Rgb fill, Rgb alt, Rgb border, Rgb text,
              int radius, int lineWidth, const std::string& fontName);

// --- measurement -----------------------------------------------------------
// Pixel width of text, read as UTF-8 and drawn one glyph per character
// (see glyphs.h); 8 pixels per character without a font. Texts longer than
// 256 bytes are not cached.
int textWidth(XFontStruct* font, std::string_view text);

// The width cache as tests see it: its entries, and whether it holds a key
// ("<fid in decimal>\0<text>").
std::size_t widthCacheSize();
bool widthCacheHolds(std::string_view key);
