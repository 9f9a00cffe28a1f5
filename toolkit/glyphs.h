// Text as characters of core fonts: the window's texts are UTF-8, the fonts
// it opens are ISO 10646 (two bytes a glyph) or, as fallbacks, single-byte
// ISO 8859-1. Each character is drawn by the style's font when it has it, by
// that font's companion (a font of the same height with the wide CJK
// glyphs) when only that one has it, and otherwise by a fallback face or as
// "?" (glyphs_layout.h). Control characters (C0, DEL, C1) and bytes that are
// not part of valid UTF-8 are drawn as "?", as the console table prints them.
//
// The boundaries, the count and the widths here step over what the user
// sees as one character (base/graphemes.h): a letter with its marks is one.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string_view>

// True when every byte is below 0x80.
bool isAscii(std::string_view text);

// True when every byte is a printable ASCII character (0x20..0x7E): then the
// bytes are the glyphs of any of the fonts as they are, one byte each.
bool isPrintableAscii(std::string_view text);

// The character shown for the one that begins at text[at] (at inside text):
// itself, or '?' for a control character or an invalid byte.
char32_t shownCharacterAt(std::string_view text, std::size_t at);

// Character boundaries as byte offsets: the next one after at (at < size),
// and the one before at (0 < at <= size). A boundary is one between two
// characters as the user sees them.
std::size_t nextBoundary(std::string_view text, std::size_t at);
std::size_t previousBoundary(std::string_view text, std::size_t at);

// The largest boundary not past at (at may exceed the size: then the size).
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t at);

// Number of characters, as the user sees them.
std::size_t characterCount(std::string_view text);

// --- fonts beside fonts ----------------------------------------------------
// The font that draws what font lacks; set once per font at start-up.
void setCompanionFont(const XFontStruct* font, const XFontStruct* companion);
// The same, loaded (loadFont) on display by its name the first time it is
// asked for: the wide font's metrics of every glyph are most of the memory
// of a window that never shows a character its font lacks, and its reply
// a good part of its start. Nothing when font has a companion, or one named,
// already. name lives until exit.
void setCompanionFontName(const XFontStruct* font, Display* display, const char* name);
// Null when font has none (or the named one does not load).
const XFontStruct* companionFont(const XFontStruct* font);

// --- glyphs ----------------------------------------------------------------
// One character's glyph: the font that draws it, its index there and its
// advance, the figure XTextWidth16 adds for it.
struct CoreGlyph {
    const XFontStruct* font = nullptr;
    XChar2b index{};
    int width = 0;
};

// The glyph of character c in font or its companion; false when neither
// has it.
bool coreGlyph(const XFontStruct* font, char32_t c, CoreGlyph& glyph);

// The glyph of character c in font or its companion; "?" of font when
// neither has c (whose advance is that of the font's default character when
// it lacks "?" as well).
CoreGlyph glyphFor(const XFontStruct* font, char32_t c);

// Advance of the character that begins at text[at] (at a boundary), as
// textWidth measures it; 8 without a font.
int characterWidth(const XFontStruct* font, std::string_view text, std::size_t at);
