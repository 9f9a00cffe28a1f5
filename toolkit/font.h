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
// or one the server lacks (never cached, so asked for again). A name that
// begins with "xft:" is an outline face's (font_outline.h), opened through
// Xft; any other a core font's.
XFontStruct* loadFont(Display* display, const std::string& name);

// The ISO 10646 misc-fixed font (medium, upright, normal width) whose pixel
// size is nearest to pixels among those the server has, the narrowest of
// that size; empty when it has none.
std::string nearestFixedFont(Display* display, double pixels);

// The name of the window's font at scale for basePixels at scale 1: up to
// scale 1 the nearest misc-fixed font (as nearestFixedFont), above it the
// outline monospace face at basePixels x scale that fontconfig picks, or the
// nearest misc-fixed font where fontconfig has no face.
std::string scaledFontName(Display* display, double basePixels, double scale);

// The wide CJK misc-fixed font beside a font of the given height: 13 pixels
// tall up to 13, 18 above.
const char* companionFontName(int height);

// Appends a style; falls back to "fixed" then "helvetica" for its font, and
// reports on standard output (adding nothing) when none loads. A two-byte
// font, and an outline font, gets its companion (glyphs.h) beside it.
void addStyle(StyleList& list, const std::string& name, Rgb fill, Rgb alt, Rgb border, Rgb text,
              int radius, int lineWidth, const std::string& fontName);

// --- measurement -----------------------------------------------------------
// Pixel width of text, read as UTF-8 and laid out as drawString draws it
// (glyphs_layout.h); 8 pixels per character (glyphs.h) without a font.
// Texts longer than 256 bytes are not cached.
int textWidth(XFontStruct* font, std::string_view text);

// The width cache as tests see it: its entries, and whether it holds a key
// ("<fid in decimal>\0<text>").
std::size_t widthCacheSize();
bool widthCacheHolds(std::string_view key);
